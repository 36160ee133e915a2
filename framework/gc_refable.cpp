/*
 * Deletes the object itself, which must have come from new.
 */
#include "framework/gc_refable.h"

void GCRefable::Destroy() {
  delete this;
}
