#pragma once

#include <QObject>
#include <concepts>
#include <type_traits>
#include <utility>

// The exception policy at the boundary of each of our handlers (slots, timer ticks, idle work and
// event overrides): an exception that a handler raises ends there, without a message and without
// a log line, and the program goes on with the next event. It never unwinds through Qt's event
// delivery, which is built without exception cleanup. C++ has no catchable counterpart of an
// access violation or an invalid-pointer error (those end the process), so nothing is shown.

// How many exceptions were dropped so far (for diagnosis).
int DroppedExceptionCount() noexcept;
void DoProcess_NoteDroppedException() noexcept;

// Runs a_Body; an exception it raises is dropped by the policy above.
template <typename TBody> void DoProcess_DropExceptions(TBody&& a_Body) noexcept {
    try {
        std::forward<TBody>(a_Body)();
    } catch (...) {
        DoProcess_NoteDroppedException();
    }
}

// QObject::connect for a member handler, with the handler run inside the boundary. The handler
// may take fewer arguments than the signal, as with a plain connect.
template <typename TSender, typename TSignal, typename TReceiver, typename TBase, typename... TArgs>
requires std::derived_from<TReceiver, TBase> QMetaObject::Connection
ConnectHandler(const TSender* a_Sender, TSignal a_Signal, TReceiver* a_Receiver,
               void (TBase::*a_Handler)(TArgs...)) {
    return QObject::connect(a_Sender, a_Signal, a_Receiver,
                            [a_Receiver, a_Handler](TArgs... a_Args) {
                                DoProcess_DropExceptions([&] {
                                    (a_Receiver->*a_Handler)(std::forward<TArgs>(a_Args)...);
                                });
                            });
}

// The same for a handler without arguments given as a function object.
template <typename TSender, typename TSignal, typename THandler>
requires std::invocable<THandler&> QMetaObject::Connection ConnectHandler(const TSender* a_Sender,
                                                                          TSignal a_Signal,
                                                                          const QObject* a_Context,
                                                                          THandler a_Handler) {
    return QObject::connect(
        a_Sender, a_Signal, a_Context,
        [a_Handler = std::move(a_Handler)]() mutable { DoProcess_DropExceptions(a_Handler); });
}
