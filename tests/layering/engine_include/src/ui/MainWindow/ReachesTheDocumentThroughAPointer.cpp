// A view that takes the document behind its session through a pointer: refused as well.
void reach(Session* session) {
    session->document().setHDBDOSMapping(true);
}
