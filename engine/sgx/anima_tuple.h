// The engine's fixed tuple of eight element types; unused places hold the
// empty type `none`. Frame animas carry (first frame, second frame, blend
// fraction) in a tuple<int, int, float>.
#pragma once

namespace Orix {

struct none {
  constexpr bool operator==(const none&) const = default;
};

template <class T0 = none, class T1 = none, class T2 = none, class T3 = none, class T4 = none,
          class T5 = none, class T6 = none, class T7 = none>
struct tuple {
  [[no_unique_address]] T0 e0{};
  [[no_unique_address]] T1 e1{};
  [[no_unique_address]] T2 e2{};
  [[no_unique_address]] T3 e3{};
  [[no_unique_address]] T4 e4{};
  [[no_unique_address]] T5 e5{};
  [[no_unique_address]] T6 e6{};
  [[no_unique_address]] T7 e7{};

  constexpr tuple() = default;
  constexpr tuple(T0 a0, T1 a1 = {}, T2 a2 = {}, T3 a3 = {}, T4 a4 = {}, T5 a5 = {}, T6 a6 = {}, T7 a7 = {})
      : e0(a0), e1(a1), e2(a2), e3(a3), e4(a4), e5(a5), e6(a6), e7(a7) {}

  template <int I>
  constexpr auto& get() {
    static_assert(I >= 0 && I < 8, "tuple index");
    if constexpr (I == 0)
      return e0;
    else if constexpr (I == 1)
      return e1;
    else if constexpr (I == 2)
      return e2;
    else if constexpr (I == 3)
      return e3;
    else if constexpr (I == 4)
      return e4;
    else if constexpr (I == 5)
      return e5;
    else if constexpr (I == 6)
      return e6;
    else
      return e7;
  }
  template <int I>
  constexpr const auto& get() const {
    return const_cast<tuple*>(this)->template get<I>();
  }

  constexpr bool operator==(const tuple&) const = default;
};

// The frame sequence value: lower key's frame, upper key's frame, fraction.
using FrameTuple = tuple<int, int, float>;

}  // namespace Orix
