/*
 * Relays the wrapped QSerialPort's four signals through TSerialLine's signals of the same names,
 * so code holding the abstract line hears the real port.
 */
#include "link/SerialLine.h"

TQtSerialLine::TQtSerialLine(QObject* a_Parent) : TSerialLine(a_Parent) {
    connect(&f_Port, &QSerialPort::readyRead, this, &TSerialLine::readyRead);
    connect(&f_Port, &QSerialPort::bytesWritten, this, &TSerialLine::bytesWritten);
    connect(&f_Port, &QSerialPort::aboutToClose, this, &TSerialLine::aboutToClose);
    connect(&f_Port, &QSerialPort::errorOccurred, this, &TSerialLine::errorOccurred);
}
