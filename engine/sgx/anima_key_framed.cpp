#include "engine/sgx/anima_key_framed.h"

#include <string>

#include "engine/vfs/archive.h"

namespace Orix {

namespace {

bool ReadKeyValue(VFS::ValueIOStream& values, float& value) {
  return VFS::SerializeValue(values, value);
}
bool ReadKeyValue(VFS::ValueIOStream& values, Vector2& value) {
  return VFS::SerializeValue(values, value);
}
bool ReadKeyValue(VFS::ValueIOStream& values, Vector3& value) {
  return VFS::SerializeValue(values, value);
}
bool ReadKeyValue(VFS::ValueIOStream& values, Color& value) {
  return VFS::SerializeValue(values, value);
}
bool ReadKeyValue(VFS::ValueIOStream& values, int& value) {
  int32_t number = value;
  bool read = VFS::SerializeValue(values, number);
  value = number;
  return read;
}

// A key: its time, " , " and its value in the text form of its type.
template <class K>
bool ReadKey(VFS::ValueIOStream& values, std::pair<float, K>& key) {
  if (!VFS::SerializeValue(values, key.first)) return false;
  VFS::SerializeLiteral(values, " , ");
  return ReadKeyValue(values, key.second);
}

}  // namespace

template <class T, class K>
float AnimaKeyFramed<T, K>::GetValue(float step, T& out) {
  if (!keys_ || keys_->empty()) return 0.0f;
  AnimaControl* control = this->GetControl();
  if (control == nullptr || !control->IsPlaying()) return 0.0f;
  control->Update(step);
  // An event handler may have destroyed the control, which detaches us.
  control = this->GetControl();
  if (control == nullptr) return 0.0f;

  const Keys& keys = *keys_;
  const int count = static_cast<int>(keys.size());
  if (count == 1) {
    KeyInterpolation<T, K>::Single(keys[0].second, out);
    return control->weight;
  }

  int32_t side = 0;
  const float t = ApplyBounds(this->modes, control->outTime, this->rangeStart, this->rangeEnd, &side);
  const float firstTime = keys.front().first;
  const float lastTime = keys.back().first;
  const float range = this->rangeEnd - this->rangeStart;
  // An empty range maps every time onto its start.
  const float k =
      range == 0.0f ? firstTime : firstTime + (t - this->rangeStart) * ((lastTime - firstTime) / range);

  int& cursor = this->cursor;
  if (cursor < 1 || cursor > count - 1) cursor = 1;  // the keys were replaced
  while (cursor >= 2 && keys[cursor - 1].first > k) --cursor;
  while (cursor < count - 1 && keys[cursor].first < k) ++cursor;

  const Key& lower = keys[cursor - 1];
  const Key& upper = keys[cursor];
  const float span = upper.first - lower.first;
  // Keys at equal times give the lower key's value.
  const float fraction = span == 0.0f ? 0.0f : (k - lower.first) / span;
  this->interpolate(lower.second, upper.second, fraction, out);
  return control->weight;
}

template <class T, class K>
bool AnimaKeyFramed<T, K>::ReadKeyFrames(VFS::IOArchive& archive) {
  VFS::NodeScope frames(archive, "KeyFrames");
  if (!frames) return false;
  SetQube(archive.SerializeBool("qube", IsQube()));
  VFS::NodeScope keysNode(archive, "Keys");
  if (!keysNode) return false;

  keys_ = std::make_shared<Keys>();
  this->cursor = 1;
  int32_t size = 0;
  const bool sized = archive.EnterAttribute("size") && VFS::SerializeValue(archive.GetValueStream(), size);
  archive.Rewind();  // drops the attribute so that the element's text is selected
  VFS::ValueIOStream& values = archive.GetValueStream();

  if (sized) {
    if (size == 0) return true;
    if (size < 0) return false;
    // Every key takes at least one character of the text: a count beyond the
    // text's length cannot be there, and is not allocated.
    std::string text;
    archive.SelectText();
    VFS::SerializeValue(values, text);
    if (static_cast<size_t>(size) > text.size()) return false;
    keys_->resize(static_cast<size_t>(size), Key(0.0f, K{}));
    archive.SelectText();
    VFS::SerializeLiteral(values, " ( ");
    for (int32_t i = 0; i < size; ++i) {
      if (i > 0) VFS::SerializeLiteral(values, " ) , ( ");
      if (!ReadKey(values, (*keys_)[static_cast<size_t>(i)])) return false;
    }
    VFS::SerializeLiteral(values, " ) , ");
    return true;
  }

  archive.SelectText();
  VFS::SerializeLiteral(values, " ( ");
  for (;;) {
    Key key(0.0f, K{});
    if (!ReadKey(values, key)) break;
    keys_->push_back(key);
    VFS::SerializeLiteral(values, " ) , ( ");
  }
  return true;
}

template class AnimaKeyFramed<float, float>;
template class AnimaKeyFramed<Vector2, Vector2>;
template class AnimaKeyFramed<Vector3, Vector3>;
template class AnimaKeyFramed<Color, Color>;
template class AnimaKeyFramed<FrameTuple, int>;

}  // namespace Orix
