#pragma once

#include <QString>

// Options of the tool itself, kept in section "System" of the settings file beside the model.
class TToolOptions {
public:
    // After a successful write the port is read back and compared with what was written.
    bool VerifyAfterWrite() const { return f_VerifyAfterWrite; }
    void SetVerifyAfterWrite(bool a_Value) { f_VerifyAfterWrite = a_Value; }
    // The COM port the controller link was last opened on; empty before the first.
    const QString& LastComPort() const { return f_LastComPort; }
    void SetLastComPort(const QString& a_Value) { f_LastComPort = a_Value; }

    // A missing key reads as off (the port as none). Saving writes only the tool's own keys.
    bool Load(const QString& a_IniFileFullPath, QString* a_Error = nullptr);
    bool Save(const QString& a_IniFileFullPath, QString* a_Error = nullptr) const;

private:
    bool f_VerifyAfterWrite = false;
    QString f_LastComPort;
};
