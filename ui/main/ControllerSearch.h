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

// What the window tells the user after a search: which port answered and that it is now chosen,
// or that none did and what to check (FirstAnsweringPort tells which). Empty when the search was
// cancelled without an answer.
QString ControllerSearchMessage(const std::vector<TControllerProbe::TResult>& a_Results);

// The first port that answered; empty when none did.
QString FirstAnsweringPort(const std::vector<TControllerProbe::TResult>& a_Results);
