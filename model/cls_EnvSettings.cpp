/*
 * A function-local static, built on first call and shared by every caller.
 */
#include "model/cls_EnvSettings.h"

const QStringList& TEnvSettings::SupportedModels() {
    static const QStringList models{kModel_RT80A, kModel_RT90B};
    return models;
}
