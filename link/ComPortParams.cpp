#include "link/ComPortParams.h"

QSerialPort::Parity GetQtParity(TParityBits a_Parity) {
    switch (a_Parity) {
    case prOdd:
        return QSerialPort::OddParity;
    case prEven:
        return QSerialPort::EvenParity;
    case prMark:
        return QSerialPort::MarkParity;
    case prSpace:
        return QSerialPort::SpaceParity;
    case prNone:
        break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::FlowControl GetQtFlowControl(TFlowControl a_FlowControl) {
    switch (a_FlowControl) {
    case fcHardware:
        return QSerialPort::HardwareControl;
    case fcSoftware:
        return QSerialPort::SoftwareControl;
    case fcNone:
    case fcCustom:
        break;
    }
    return QSerialPort::NoFlowControl;
}
