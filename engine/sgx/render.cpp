/*
 * Works out where a transformed image has to be placed, and reads vertices out of separate strided
 * streams. The iterator fetches the stream pointers once, then Load assembles one vertex at a time
 * as Advance moves the pointers. The source's data therefore has to stay in place while the
 * iterator is in use.
 */
#include "engine/sgx/render.h"

#include <cmath>
#include <cstring>

namespace Orix {

namespace {

template <class T>
T ReadAt(const uint8_t* at) {
  // Copied bytewise because a stream may be unaligned for T.
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace

Vector2 TransformedImagePosition(const Vector2& at, const Stage::TRect<int>& src, float angle,
                                 const Vector2& scale) {
  // Gives -0.5 for an even size and 0.5 for an odd one: for 5, -2 - 0.5 + 3.
  auto shift = [](int size) {
    return -static_cast<float>(size / 2) - 0.5f - std::floor(-static_cast<float>(size) / 2.0f);
  };
  const float dx = shift(src.width);
  const float dy = shift(src.height);
  // The image turns a positive angle from x towards -y (anticlockwise on the
  // screen), and the shift turns with it.
  const float c = std::cos(angle);
  const float s = -std::sin(angle);
  return {at.x + scale.x * (dx * c - dy * s) - 0.5f, at.y + scale.y * (dx * s + dy * c) - 0.5f};
}

VertexStreamIterator::VertexStreamIterator(const GeometrySource& source) {
  const uint32_t mask = source.GetStreamMask();
  auto take = [&](uint32_t bit, Stream& stream) {
    if (!(mask & bit)) return;
    int stride = 0;
    stream.data = static_cast<const uint8_t*>(source.GetStream(bit, &stride));
    stream.stride = stride;
  };
  take(kStreamPosition, position_);
  take(kStreamTexCoord, texCoord_);
  take(kStreamColor, color_);
  take(kStreamNormal, normal_);
  remaining_ = source.GetVertexCount();
  if (remaining_ > 0) Load();
}

void VertexStreamIterator::Advance() {
  if (remaining_ <= 0) return;
  // Stops before the pointers would pass the last vertex; Current then keeps that vertex.
  if (--remaining_ <= 0) return;
  for (Stream* stream : {&position_, &texCoord_, &color_, &normal_}) {
    if (stream->data) stream->data += stream->stride;
  }
  Load();
}

void VertexStreamIterator::Load() {
  // Starting from defaults keeps absent streams from showing old values.
  current_ = StreamVertex();
  if (position_.data) {
    current_.position = {ReadAt<float>(position_.data), ReadAt<float>(position_.data + 4),
                         ReadAt<float>(position_.data + 8)};
  }
  if (texCoord_.data) current_.texCoord = {ReadAt<float>(texCoord_.data), ReadAt<float>(texCoord_.data + 4)};
  if (color_.data) current_.color = ReadAt<uint32_t>(color_.data);
  if (normal_.data) {
    current_.normal = {ReadAt<float>(normal_.data), ReadAt<float>(normal_.data + 4),
                       ReadAt<float>(normal_.data + 8)};
  }
}

}  // namespace Orix
