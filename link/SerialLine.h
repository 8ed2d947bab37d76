/*
 * Declares the serial-port interface the links are written against, and its implementation on
 * QSerialPort. In TSerialLine, every member is pure virtual and mirrors the QSerialPort member
 * with the same name, arguments and return type. Its four signals carry the events a link listens
 * for. TQtSerialLine passes each call unchanged to the QSerialPort it owns, and its constructor
 * relays that port's signals. A link therefore works the same way whichever kind of line it is
 * given.
 */
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

// What the links use of a serial port, with QSerialPort's names and meanings. The program runs
// on TQtSerialLine; a test or a fuzzer hands in a line whose far end it plays itself.
class TSerialLine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Setters report success with a bool, as QSerialPort's do, so callers can check each setting.
    virtual void setPortName(const QString& a_Name) = 0;
    virtual QString portName() const = 0;
    virtual bool setBaudRate(qint32 a_BaudRate) = 0;
    virtual qint32 baudRate() const = 0;
    virtual bool setParity(QSerialPort::Parity a_Parity) = 0;
    virtual QSerialPort::Parity parity() const = 0;
    virtual bool setFlowControl(QSerialPort::FlowControl a_FlowControl) = 0;
    virtual QSerialPort::FlowControl flowControl() const = 0;
    virtual bool setDataBits(QSerialPort::DataBits a_DataBits) = 0;
    virtual QSerialPort::DataBits dataBits() const = 0;
    virtual bool setStopBits(QSerialPort::StopBits a_StopBits) = 0;
    virtual QSerialPort::StopBits stopBits() const = 0;

    virtual bool open(QIODevice::OpenMode a_Mode) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // error() and errorString() describe the last failure until clearError() resets them.
    virtual QSerialPort::SerialPortError error() const = 0;
    virtual QString errorString() const = 0;
    virtual void clearError() = 0;

    // write returns the number of bytes accepted, or -1 on failure, following QIODevice.
    virtual qint64 write(const QByteArray& a_Data) = 0;
    virtual bool putChar(char a_Char) = 0;
    virtual qint64 bytesToWrite() const = 0;
    // readAll takes every byte received so far; a link calls it after readyRead.
    virtual QByteArray readAll() = 0;
    virtual bool clear(QSerialPort::Directions a_Directions) = 0;

    // pinoutSignals is non-const, as in QSerialPort, because reading the lines may set an error.
    virtual QSerialPort::PinoutSignals pinoutSignals() = 0;
    // The modem-line setters may fail on a device without those lines, and the bool reports it.
    virtual bool setDataTerminalReady(bool a_Set) = 0;
    virtual bool setRequestToSend(bool a_Set) = 0;

signals:
    // These signals have QSerialPort's names and types, so a link's connections do not depend on
    // the kind of line.
    void readyRead();
    void bytesWritten(qint64 a_Bytes);
    void aboutToClose();
    void errorOccurred(QSerialPort::SerialPortError a_Error);
};

// A serial port of the PC.
class TQtSerialLine final : public TSerialLine {
    Q_OBJECT
public:
    explicit TQtSerialLine(QObject* a_Parent = nullptr);

    void setPortName(const QString& a_Name) override { f_Port.setPortName(a_Name); }
    QString portName() const override { return f_Port.portName(); }
    bool setBaudRate(qint32 a_BaudRate) override { return f_Port.setBaudRate(a_BaudRate); }
    qint32 baudRate() const override { return f_Port.baudRate(); }
    bool setParity(QSerialPort::Parity a_Parity) override { return f_Port.setParity(a_Parity); }
    QSerialPort::Parity parity() const override { return f_Port.parity(); }
    bool setFlowControl(QSerialPort::FlowControl a_FlowControl) override {
        return f_Port.setFlowControl(a_FlowControl);
    }
    QSerialPort::FlowControl flowControl() const override { return f_Port.flowControl(); }
    bool setDataBits(QSerialPort::DataBits a_DataBits) override {
        return f_Port.setDataBits(a_DataBits);
    }
    QSerialPort::DataBits dataBits() const override { return f_Port.dataBits(); }
    bool setStopBits(QSerialPort::StopBits a_StopBits) override {
        return f_Port.setStopBits(a_StopBits);
    }
    QSerialPort::StopBits stopBits() const override { return f_Port.stopBits(); }

    bool open(QIODevice::OpenMode a_Mode) override { return f_Port.open(a_Mode); }
    void close() override { f_Port.close(); }
    bool isOpen() const override { return f_Port.isOpen(); }
    QSerialPort::SerialPortError error() const override { return f_Port.error(); }
    QString errorString() const override { return f_Port.errorString(); }
    void clearError() override { f_Port.clearError(); }

    qint64 write(const QByteArray& a_Data) override { return f_Port.write(a_Data); }
    bool putChar(char a_Char) override { return f_Port.putChar(a_Char); }
    qint64 bytesToWrite() const override { return f_Port.bytesToWrite(); }
    QByteArray readAll() override { return f_Port.readAll(); }
    bool clear(QSerialPort::Directions a_Directions) override { return f_Port.clear(a_Directions); }

    QSerialPort::PinoutSignals pinoutSignals() override { return f_Port.pinoutSignals(); }
    bool setDataTerminalReady(bool a_Set) override { return f_Port.setDataTerminalReady(a_Set); }
    bool setRequestToSend(bool a_Set) override { return f_Port.setRequestToSend(a_Set); }

private:
    // The port is held by value, so it lives and dies with the line, and every forwarded call goes
    // to it.
    QSerialPort f_Port;
};
