// Built by the layering test only: this probe links kvx_model alone, so the link layer's
// headers, above the model, are not on its include path and this include must fail.
#include "link/dm_IF_ForHardware.h"

int kvxLayeringUpwardProbe() {
    return 0;
}
