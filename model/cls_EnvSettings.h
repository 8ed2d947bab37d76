#pragma once

#include <QString>
#include <QStringList>

#include "model/CL_Defines.h"

// The target controller model. The application core, the controller link and the command test
// window each keep their own copy; settings/EnvSettingsFile.h reads and writes it.
class TEnvSettings {
public:
    static const QStringList& SupportedModels();

    TEnvSettings() = default;

    const QString& Model() const { return f_Model; }
    void SetModel(const QString& a_Value) { f_Model = a_Value; }

    bool IsRT80A() const { return f_Model == kModel_RT80A; }
    bool IsRT90B() const { return f_Model == kModel_RT90B; }

private:
    QString f_Model = kModel_RT80A;
};
