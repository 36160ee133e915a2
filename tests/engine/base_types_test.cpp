/*
 * Checks the small value types and containers the engine builds on: colours, clamping and
 * wrapping, vectors, random numbers, linked rings, counted references, enum names, factory lists
 * and loading progress. The tests mostly pin edge behaviour, such as rounding, empty ranges,
 * unknown names and null pointers. The ring tests share an item type with two sets of links and a
 * helper that walks a ring into a vector.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "engine/dlinked.h"
#include "engine/factory_list.h"
#include "engine/loading_progress.h"
#include "engine/math_utils.h"
#include "engine/random.h"
#include "engine/vfs/enum_info.h"
#include "framework/color.h"
#include "framework/gc_refable.h"

namespace {

// Takes plain ints because channels can lie outside 0 to 255, as the Lerp and product cases show.
void ExpectColor(const Color& c, int r, int g, int b, int a) {
  EXPECT_EQ(c.r, r);
  EXPECT_EQ(c.g, g);
  EXPECT_EQ(c.b, b);
  EXPECT_EQ(c.a, a);
}

TEST(ColorTest, ConstructorsAndPacking) {
  ExpectColor(Color(), 0, 0, 0, 255);
  // An alpha byte of 0 is read as "not given" and becomes 255, while 0x80 is kept. FromRGBAndAlpha
  // is the way to get an alpha of 0.
  ExpectColor(Color::FromARGB(0x00FF0000), 255, 0, 0, 255);
  ExpectColor(Color::FromARGB(0x80123456), 0x12, 0x34, 0x56, 0x80);
  ExpectColor(Color::FromRGBAndAlpha(0xFF0000, 0), 255, 0, 0, 0);
  ExpectColor(Color::Opaque(Color(1, 2, 3, 4)), 1, 2, 3, 255);
  ExpectColor(Color::Magenta(7), 255, 0, 255, 7);
  // Red lands in the lowest byte and alpha in the highest.
  EXPECT_EQ(Color(0x11, 0x22, 0x33, 0x44).ToRGBA(), 0x44332211u);
}

TEST(ColorTest, ArithmeticClampsAndLerpRoundsToEven) {
  // White times white loses one step: 255 * 255 is 65025, and 65025 / 256 cut to a whole number is
  // 254.
  ExpectColor(kOpaqueWhite * kOpaqueWhite, 254, 254, 254, 254);
  ExpectColor(Color(10, 20, 30, 40) + kOpaqueWhite, 255, 255, 255, 255);
  ExpectColor(Color(-300, 0, 0, 0) * Color(300, 0, 0, 0), 0, 0, 0, 0);
  // Halfway gives 127.5, which goes to the even 128. The next case goes past the end without
  // clamping: 382.5 goes to the even 382, where rounding halves up would give 383.
  ExpectColor(Color::Lerp(Color(0, 0, 0, 0), Color(255, 255, 255, 255), 0.5f), 128, 128, 128, 128);
  ExpectColor(Color::Lerp(Color(0, 0, 0, 0), Color(255, 255, 255, 255), 1.5f), 382, 382, 382, 382);
}

TEST(ColorTest, BadChannelIndexTouchesNoChannel) {
  Color c(1, 2, 3, 4);
  // An index outside the four channels may be written without changing the colour, and reading one
  // through Get gives 0.
  c[7] = 99;
  ExpectColor(c, 1, 2, 3, 4);
  EXPECT_EQ(c.Get(-1), 0);
  c[2] = 9;
  EXPECT_EQ(c.Get(2), 9);
}

TEST(MathTest, ClampsAndWraps) {
  // The result is the middle one of the three values, so the bounds and the value may come in
  // either order.
  EXPECT_EQ(Orix::MedianI(0, 15, 10), 10);
  EXPECT_EQ(Orix::MedianI(0, -5, 10), 0);
  EXPECT_FLOAT_EQ(Orix::MedianF(0.5f, 0.0f, 1.0f), 0.5f);
  // The arguments are low end, value and high end, with the high end left out: 7 in 0 to 3 becomes
  // 1, and -1 becomes 2. An empty range gives its low end.
  EXPECT_EQ(Orix::WrapI(0, 7, 3), 1);
  EXPECT_EQ(Orix::WrapI(2, 5, 2), 2);
  EXPECT_EQ(Orix::WrapI(0, -1, 3), 2);
  // The width of this range does not fit a signed 32-bit int, and the value equals the excluded
  // high end, so it wraps round to the low one.
  EXPECT_EQ(Orix::WrapI(INT32_MIN, INT32_MAX, INT32_MAX), INT32_MIN);
  EXPECT_FLOAT_EQ(Orix::WrapF(0.0f, 7.5f, 3.0f), 1.5f);
  EXPECT_FLOAT_EQ(Orix::WrapF(1.0f, 0.0f, 1.0f), 1.0f);
  EXPECT_FLOAT_EQ(Orix::WrapF(0.0f, -0.5f, 2.0f), 1.5f);
  // Values no stepwise wrap could finish still land in range.
  float far = Orix::WrapF(0.0f, 1e30f, 3.0f);
  EXPECT_TRUE(far >= 0.0f && far < 3.0f);
  EXPECT_FLOAT_EQ(Orix::WrapF(0.0f, INFINITY, 3.0f), 0.0f);
  EXPECT_FLOAT_EQ(Orix::WrapAngle(7.0f), 7.0f - 6.2831855f);
  EXPECT_FLOAT_EQ(Orix::WrapAngle(3.0f), 3.0f);
  float angle = Orix::WrapAngle(1e9f);
  // Near 1e9 neighbouring floats lie 64 apart, so the exact angle means little and just the range
  // is checked.
  EXPECT_LE(std::fabs(angle), std::numbers::pi_v<float> + 1e-3f);
}

TEST(MathTest, VectorHelpers) {
  // A zero vector has no direction; it comes back as zero instead of being divided by its length.
  EXPECT_EQ(Orix::Normalize(Vector2(0, 0)), Vector2(0, 0));
  Vector2 n = Orix::Normalize(Vector2(3, 4));
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.y, 0.8f);
  // Angles are measured from the y axis: (0, 1) is 0 and (1, 0) a quarter turn. Rotate by a
  // positive quarter turn takes (1, 0) to (0, 1), so it lowers this angle.
  EXPECT_FLOAT_EQ(Orix::AngleOf(Vector2(1, 0)), std::numbers::pi_v<float> / 2);
  EXPECT_FLOAT_EQ(Orix::AngleOf(Vector2(0, 1)), 0.0f);
  Vector2 r = Orix::Rotate(Vector2(1, 0), std::numbers::pi_v<float> / 2);
  EXPECT_NEAR(r.x, 0.0f, 1e-6f);
  EXPECT_NEAR(r.y, 1.0f, 1e-6f);
}

TEST(RandomTest, SequenceAndRanges) {
  Orix::Random random(1);
  EXPECT_EQ(random.Raw(), 41u);
  Orix::Random a(5), b(5);
  // One generator draws ranged floats and the other raw numbers. Equal states afterwards show that
  // a ranged draw uses up exactly one raw number.
  for (int i = 0; i < 100; ++i) {
    float v = a.Range(2.0f, 3.0f);
    EXPECT_GE(v, 2.0f);
    EXPECT_LE(v, 3.0f);
    b.Raw();
  }
  EXPECT_EQ(a.GetState(), b.GetState());
  std::set<int32_t> drawn;
  // With five even chances, 200 draws miss one of the values about twice in 10^19 runs, so the set
  // can be compared exactly.
  for (int i = 0; i < 200; ++i) {
    int32_t v = Orix::RandI(-2, 2);
    EXPECT_GE(v, -2);
    EXPECT_LE(v, 2);
    drawn.insert(v);
  }
  EXPECT_EQ(drawn, (std::set<int32_t>{-2, -1, 0, 1, 2})) << "both ends occur";
  // The full 32-bit range has no modulus; it must not divide by zero.
  Orix::RandI(INT32_MIN, INT32_MAX);
  // The ends are the wrong way round here; the call just has to return.
  Orix::RandI(1, 0);
}

// The two bases give an item two separate sets of links, so it can be in two lists at once.
struct Item : Orix::DLinked<Item, 0>, Orix::DLinked<Item, 1> {
  explicit Item(int v) : value(v) {}
  int value;
};

// The ring ends where it meets its head, which is a bare node without an item. The list number
// must match the base the nodes were linked through, since From turns the node's address back into
// the item's.
std::vector<int> Values(Orix::DLinkedBase& head, int list) {
  std::vector<int> values;
  for (Orix::DLinkedBase* node = head.next; node != &head; node = node->next) {
    values.push_back(list == 0 ? Orix::DLinked<Item, 0>::From(node)->value
                               : Orix::DLinked<Item, 1>::From(node)->value);
  }
  return values;
}

TEST(DLinkedTest, RingOperations) {
  using Orix::DLinkedBase;
  Item a(1), b(2), c(3);
  DLinkedBase head, other;
  // Names the base explicitly, as an Item holds two DLinkedBase parts and a direct conversion
  // would be ambiguous.
  auto node0 = [](Item& item) { return static_cast<Orix::DLinked<Item, 0>*>(&item); };
  DLinkedBase::LinkBefore(node0(a), &head);
  DLinkedBase::LinkBefore(node0(b), &head);
  // Linking before the head appends, linking after it puts the node first. Mind the argument
  // order: LinkBefore takes the new node first, LinkAfter the position.
  DLinkedBase::LinkAfter(&head, node0(c));
  EXPECT_EQ(Values(head, 0), (std::vector<int>{3, 1, 2}));
  // The first argument is the place and the second the node that moves: 2 goes in front of 1.
  DLinkedBase::MoveBefore(node0(a), node0(b));
  EXPECT_EQ(Values(head, 0), (std::vector<int>{3, 2, 1}));
  DLinkedBase::Swap(node0(c), node0(a));
  EXPECT_EQ(Values(head, 0), (std::vector<int>{1, 2, 3}));
  // Swapping with an empty head hands the whole ring over and leaves the old head empty.
  DLinkedBase::Swap(&other, &head);
  EXPECT_TRUE(head.IsEmpty());
  EXPECT_EQ(Values(other, 0), (std::vector<int>{1, 2, 3}));
  // The same items in a second list at once.
  DLinkedBase second;
  DLinkedBase::LinkBefore(static_cast<Orix::DLinked<Item, 1>*>(&c), &second);
  EXPECT_EQ(Values(second, 1), (std::vector<int>{3}));
  DLinkedBase::Unlink(node0(b));
  EXPECT_FALSE(node0(b)->IsLinked());
  EXPECT_EQ(Values(other, 0), (std::vector<int>{1, 3}));
}

TEST(DLinkedTest, SpliceJoinsRings) {
  using Orix::DLinkedBase;
  Item a(1), b(2), c(3), d(4);
  auto node0 = [](Item& item) { return static_cast<Orix::DLinked<Item, 0>*>(&item); };
  DLinkedBase head;
  DLinkedBase::LinkBefore(node0(a), &head);
  DLinkedBase::LinkBefore(node0(b), &head);
  DLinkedBase other;
  DLinkedBase::LinkBefore(node0(c), &other);
  DLinkedBase::LinkBefore(node0(d), &other);
  // Take the other list's nodes out of their head and splice them after a.
  DLinkedBase* first = other.next;
  DLinkedBase::Unlink(&other);
  DLinkedBase::Splice(node0(a), first);
  EXPECT_EQ(Values(head, 0), (std::vector<int>{1, 3, 4, 2}));
}

// The counter lives outside the object, so it can still be read after the object is gone.
struct Counted : GCRefable {
  explicit Counted(int* destroyed) : destroyed_(destroyed) {}
  ~Counted() override { ++*destroyed_; }
  int* destroyed_;
};

TEST(GCRefableTest, LastReleaseDestroys) {
  int destroyed = 0;
  auto* object = new Counted(&destroyed);
  // A new object starts at 0 and belongs to nobody until the first intrusive_ptr takes it.
  EXPECT_EQ(object->GetRefCount(), 0);
  {
    boost::intrusive_ptr<Counted> first(object);
    boost::intrusive_ptr<Counted> second = first;
    EXPECT_EQ(object->GetRefCount(), 2);
    // A manual pair leaves the count at 2, so the object goes with the second of the two pointers
    // and is destroyed once.
    GCRefable::AddRef(object);
    GCRefable::DecRef(object);
  }
  EXPECT_EQ(destroyed, 1);
  GCRefable::ReleaseRef(nullptr);
}

TEST(EnumInfoTest, UnknownAndFirstNamesGiveTheFirstValue) {
  static const char* const kNames[] = {"None", "Linear", "Smooth"};
  // The values run from -1 to 1 along the names, so "Linear" is 0. An unknown name gives -1 just
  // as "None" does, and a caller cannot tell them apart. GetName takes the position in the table
  // and not the value: 2 is "Smooth", whose value is 1.
  VFS::TheEnumInfo info(-1, 1, kNames);
  EXPECT_EQ(info.FindValue("smooth"), 1);
  EXPECT_EQ(info.FindValue("LINEAR"), 0);
  EXPECT_EQ(info.FindValue("None"), -1);
  EXPECT_EQ(info.FindValue("bogus"), -1);
  EXPECT_STREQ(info.GetName(2), "Smooth");
  EXPECT_STREQ(info.GetName(3), "");
}

// The list is kept per type argument, so a type of its own keeps these entries apart from others.
struct TestKind {};

TEST(FactoryListTest, NewestRegistrationFirst) {
  // Static, because the list links the objects themselves and they have to outlive the test.
  static Orix::FactoryList<TestKind> first("Image");
  static Orix::FactoryList<TestKind> second("Font");
  ASSERT_EQ(Orix::FactoryList<TestKind>::Head(), &second);
  EXPECT_STREQ(Orix::FactoryList<TestKind>::Head()->GetName(), "Font");
  EXPECT_EQ(second.GetNext(), &first);
  EXPECT_EQ(first.GetNext(), nullptr);
}

TEST(LoadingProgressTest, StopsUnlessAttachedToAClearFlag) {
  // Without a flag to watch, Advance still counts but tells the caller to stop.
  Orix::LoadingProgress progress;
  EXPECT_FALSE(progress.Advance(2));
  EXPECT_EQ(progress.GetDone(), 2);
  uint8_t stop = 0;
  // Attaching sets the count anew, so three steps give 3 and not 5.
  progress.Attach(&stop, 0, 10);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(progress.Advance(1));
  EXPECT_EQ(progress.GetDone(), 3);
  EXPECT_EQ(progress.GetTotal(), 10);
  stop = 1;
  EXPECT_FALSE(progress.Advance(1));
  // Clearing the flag first makes sure the next false comes from detaching alone.
  stop = 0;
  progress.Detach();
  EXPECT_FALSE(progress.Advance(1));
  EXPECT_EQ(progress.GetText(), "");
}

}  // namespace
