#pragma once

class TessarineSession;

// Where a live session is announced to the companion integration: registered while it is live,
// unregistered while it is suspended. The application hands one to the workspace model; without
// one nothing is announced.
class SessionRegistration {
  public:
    virtual ~SessionRegistration() = default;
    virtual void registerSession(TessarineSession& session) = 0;
    virtual void unregisterSession(TessarineSession& session) = 0;
};
