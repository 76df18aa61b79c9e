// The next release's additional charge: twice what the module's release
// charges, so that every additional charge of a period changes, exactly to
// the double of its amount, and nothing else does.  The release's own rule
// is compiled here under another name and called.
#define additional_charge this_release_additional_charge
#include "run/additional_charge.cpp"
#undef additional_charge

void additional_charge(WorkingState& Loc) {
  this_release_additional_charge(Loc);
  Loc.VlrAdic *= 2;
}
