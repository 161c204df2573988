/*
 * Compiles TLocusStates here for its 16-bit and 8-bit state types.
 */
#include "engine/TLocusAsShortIntArray.h"

template class TLocusStates<short>;
template class TLocusStates<char>;
