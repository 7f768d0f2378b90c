// Compiled by a test, never built into a program: the owner writes its published field; with
// WRITE_FROM_OUTSIDE defined, code outside the owner writes it too, which must not compile.
#include "common/Published.h"

namespace {

class Gauge {
  public:
    enum class Field { level };
    common::Observable<Field> observable;
    common::Published<int, Gauge, Field> level{observable, Field::level, 0};

    void setLevel(int value) { level.set(value); }
};

} // namespace

int main() {
    Gauge gauge;
    gauge.setLevel(1);
#ifdef WRITE_FROM_OUTSIDE
    gauge.level.set(2);
#endif
    return gauge.level();
}
