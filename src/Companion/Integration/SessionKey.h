#pragma once

#include <QMetaType>
#include <QObject>
#include <QPointer>

#include <type_traits>

class TessarineSession;
Q_DECLARE_OPAQUE_POINTER(TessarineSession*)

// A session as the companion integration names it: the program's session object, typed, so that no
// window or other object can stand for a session, and held weakly, so that a key kept across a wait
// names no session once its session is gone, also when a new session takes the same address. The
// integration never looks inside a session (it reaches the session's hosts through its
// CompanionSession), so the session type stays declared only here; a key is made where the type is
// complete. Main thread only.
class SessionKey {
  public:
    SessionKey() = default;
    template <typename Session>
    requires std::is_same_v<Session, TessarineSession> SessionKey(Session& session)
        : session_(&session), object_(&session) {}

    // The session while it lives, else null.
    TessarineSession* get() const { return object_.isNull() ? nullptr : session_; }
    explicit operator bool() const { return get() != nullptr; }

    // Two keys are equal when they name the same living session (or both name none).
    friend bool operator==(const SessionKey& a, const SessionKey& b) { return a.get() == b.get(); }

  private:
    TessarineSession* session_ = nullptr;
    QPointer<QObject> object_;
};
