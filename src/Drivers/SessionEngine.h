#pragma once

class TessarineHost;
class TessarineSession;

// The engine behind a session, for the code that hands a session to the engine's other clients: the
// companion integration's adapter inserts received disks and leases drives on these hosts. Views
// never include this header (the layering check refuses it under src/ui outside the companion
// adapters); they act through TessarineSession's commands.
class SessionEngine {
  public:
    static TessarineHost& serialHost(TessarineSession& session);
    static TessarineHost& tcpHost(TessarineSession& session);
    // Whether the session's document still lives (its hosts exist).
    static bool hasHosts(const TessarineSession& session);
};
