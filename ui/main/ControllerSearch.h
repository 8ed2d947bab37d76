#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "link/ControllerProbe.h"

class QWidget;

// Probes a_Ports for the controller behind a cancelable progress dialog, modal to a_Parent, and
// returns each port's result in the order of a_Ports.
std::vector<TControllerProbe::TResult> RunControllerSearch(QWidget* a_Parent,
                                                           const QStringList& a_Ports);

// What the log says about a search: the ports that answered (with the run mode), the ports that
// could not be opened, or that none answered or that the search was cancelled.
QStringList ControllerSearchLogLines(const std::vector<TControllerProbe::TResult>& a_Results);

// What the window tells the user after a search: which port answered, that it is now chosen and
// whether the link is open on it (a_OpenAfter: the port the link is open on now, empty when
// closed), or that none did, that the port open before (a_OpenBefore) is closed now, and what to
// check (FirstAnsweringPort tells which). Empty when the search was cancelled without an answer.
QString ControllerSearchMessage(const std::vector<TControllerProbe::TResult>& a_Results,
                                const QString& a_OpenBefore, const QString& a_OpenAfter);

// The first port that answered; empty when none did.
QString FirstAnsweringPort(const std::vector<TControllerProbe::TResult>& a_Results);
