#pragma once

#include <QString>
#include <QStringList>

#include "model/CL_Defines.h"

// The target controller model. The main window, the controller link and the command test
// window each keep their own copy.
class TEnvSettings {
public:
    static const QStringList& SupportedModels();

    TEnvSettings() = default;

    const QString& Model() const { return f_Model; }
    void SetModel(const QString& a_Value) { f_Model = a_Value; }

    bool IsRT80A() const { return f_Model == kModel_RT80A; }
    bool IsRT90B() const { return f_Model == kModel_RT90B; }

    // Section "System" of the settings file; defined with the rest of the file code in
    // settings/. Load falls back to "KVX-RT80A" for an unknown model without writing it back.
    bool Load(const QString& a_IniFileFullPath, QString* a_Error = nullptr);
    bool Save(const QString& a_IniFileFullPath, QString* a_Error = nullptr) const;

private:
    QString f_Model = kModel_RT80A;
};
