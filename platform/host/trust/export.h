// Marks the entry points the trust libraries export; everything else in
// them stays hidden.
#pragma once

#define TRUST_EXPORT extern "C" __attribute__((visibility("default")))
