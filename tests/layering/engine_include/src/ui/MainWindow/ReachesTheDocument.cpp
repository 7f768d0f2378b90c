// A view that takes the document behind its session: the layering check refuses it.
void reach(Session& session) {
    session.document().setHDBDOSMapping(true);
}
