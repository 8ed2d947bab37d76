#pragma once

#include <QSerialPort>

#include "model/CL_Types.h"

// The serial parameters of the tool's types as QSerialPort takes them.
QSerialPort::Parity GetQtParity(TParityBits a_Parity);
// fcCustom has no counterpart and gives no flow control.
QSerialPort::FlowControl GetQtFlowControl(TFlowControl a_FlowControl);
