// A view that asks its session for the host behind the observer: the layering check refuses it.
void reach(ViewContext& context) {
    context.session().host().appendLogLine("reached");
}
