/*
 * Fresh keys start with identity matrices; the reset rebuilds the prototype from one.
 */
#include "Core/Animations/Animations.h"

#include <new>

TAnimKey::TAnimKey() {
  Size = sizeof(TAnimKey);
  Delta = IdentityMatrix();
  Unused = IdentityMatrix();
}

void ResetAnimKeyPrototype() {
  static const TAnimKey fresh;
  RebuildRecord(AnimKeyPrototype, fresh);
}
