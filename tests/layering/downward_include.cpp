// Built by the layering test only: this probe links kvx_settings, which links kvx_model, so the
// model's headers are on its include path.
#include "model/CL_Types.h"

int kvxLayeringDownwardProbe() {
    return 0;
}
