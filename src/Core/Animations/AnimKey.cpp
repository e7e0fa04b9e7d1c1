#include "Core/Animations/Animations.h"

#include <new>

TAnimKey::TAnimKey() {
  Size = sizeof(TAnimKey);
  Delta = IdentityMatrix();
  Unused = IdentityMatrix();
}

void ResetAnimKeyPrototype() {
  AnimKeyPrototype.~TAnimKey();
  new (&AnimKeyPrototype) TAnimKey();
}
