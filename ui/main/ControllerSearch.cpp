/*
 * Runs the controller search and turns its results into text. RunControllerSearch drives a
 * TControllerProbe under a window-modal progress dialog and spins a local event loop until the
 * probe reports it has finished; cancelling the dialog cancels the probe. The results then feed
 * ControllerSearchLogLines for the log and ControllerSearchMessage for the user, which uses
 * FirstAnsweringPort to pick the port it names.
 */
#include "ui/main/ControllerSearch.h"

#include <QEventLoop>
#include <QProgressDialog>

#include "ui/WindowFit.h"

using TResult = TControllerProbe::TResult;

std::vector<TResult> RunControllerSearch(QWidget* a_Parent, const QStringList& a_Ports) {
    TControllerProbe probe;
    QProgressDialog dialog(QStringLiteral("対象機器を検索しています..."),
                           QStringLiteral("キャンセル"), 0, int(a_Ports.size()), a_Parent);
    dialog.setObjectName(QStringLiteral("dlgControllerSearch"));
    dialog.setWindowTitle(QStringLiteral("対象機器の検索"));
    dialog.setWindowModality(Qt::WindowModal);
    // Shown at once, and neither closed nor reset when the value reaches the maximum, so the
    // dialog stays up until this function returns and destroys it.
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    FitWindowToScreen(&dialog);
    QEventLoop loop;
    // The bar shows the probe's own count of finished ports against the range 0 to a_Ports.size().
    QObject::connect(&probe, &TControllerProbe::portDone, &dialog,
                     [&dialog, &probe] { dialog.setValue(probe.DoneCount()); });
    QObject::connect(&probe, &TControllerProbe::finished, &loop, &QEventLoop::quit);
    QObject::connect(&dialog, &QProgressDialog::canceled, &probe, &TControllerProbe::Cancel);
    dialog.setValue(0);
    probe.Start(a_Ports);
    // If the probe is no longer running right after Start, its finished signal has nothing to
    // quit, so the loop is skipped rather than left waiting forever.
    if (probe.IsRunning()) {
        loop.exec();
    }
    return probe.Results();
}

QStringList ControllerSearchLogLines(const std::vector<TResult>& a_Results) {
    const QString head = QStringLiteral("対象機器の検索: ");
    QStringList lines;
    bool cancelled = false;
    bool answered = false;
    // Only Answered and OpenFailed results make lines of their own; a Cancelled result only marks
    // the search as cancelled.
    for (const TResult& result : a_Results) {
        switch (result.Result) {
        case TResult::Kind::Answered:
            lines.append(head +
                         QStringLiteral("応答したポート %1（%2）").arg(result.Port, result.Mode));
            answered = true;
            break;
        case TResult::Kind::OpenFailed:
            lines.append(head + QStringLiteral("ポート %1 を開けません（%2）")
                                    .arg(result.Port, result.ErrorString));
            break;
        case TResult::Kind::Cancelled:
            cancelled = true;
            break;
        case TResult::Kind::Waiting:
        case TResult::Kind::NoAnswer:
            break;
        }
    }
    // Cancellation takes the last line in place of the no-answer line: a cancelled search that got
    // no answer logs only that it was cancelled, while answered ports already listed stay.
    if (cancelled) {
        lines.append(QStringLiteral("対象機器の検索を中止しました。"));
    } else if (!answered) {
        lines.append(head + QStringLiteral("応答したポートはありません。"));
    }
    return lines;
}

QString ControllerSearchMessage(const std::vector<TResult>& a_Results, const QString& a_OpenBefore,
                                const QString& a_OpenAfter) {
    // An answering port wins over everything else, a cancelled result included; the message says
    // the port was opened only when the link is now open on that very port.
    if (const QString found = FirstAnsweringPort(a_Results); !found.isEmpty()) {
        return QStringLiteral("対象機器が見つかりました。\r\n"
                              "ポート %1 が応答したため、COMポートに%2。")
            .arg(found, a_OpenAfter == found ? QStringLiteral("選択して開きました")
                                             : QStringLiteral("選択しました"));
    }
    QStringList lines = {QStringLiteral("対象機器が見つかりませんでした。")};
    if (!a_OpenBefore.isEmpty()) {
        lines.append(QStringLiteral("開いていたポート %1 は閉じました。").arg(a_OpenBefore));
    }
    lines.append(QStringLiteral("ケーブルの接続、本体の電源、本体DIPスイッチの設定を確認し"
                                "てください。ほかのプログラムがポートを使用している場合"
                                "は、そのプログラムを終了してください。"));
    // Any Cancelled result empties the whole message, so a search cancelled with no answer tells
    // the user nothing; otherwise the ports that could not be opened follow the advice.
    for (const TResult& result : a_Results) {
        if (result.Result == TResult::Kind::Cancelled) {
            return QString();
        }
        if (result.Result == TResult::Kind::OpenFailed) {
            lines.append(QStringLiteral("ポート %1 を開けません（%2）")
                             .arg(result.Port, result.ErrorString));
        }
    }
    return lines.join(QStringLiteral("\r\n"));
}

// The first Answered result in a_Results order decides; later answering ports are not reported.
QString FirstAnsweringPort(const std::vector<TResult>& a_Results) {
    for (const TResult& result : a_Results) {
        if (result.Result == TResult::Kind::Answered) {
            return result.Port;
        }
    }
    return QString();
}
