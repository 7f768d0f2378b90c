#include "ui/Kit/FieldKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

class ReturnInField final : public QObject {
  public:
    ReturnInField(QLineEdit* field, std::function<void(Qt::KeyboardModifiers)> action)
        : QObject(field), action_(std::move(action)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                event->accept();
                if (event->type() == QEvent::KeyPress) {
                    action_(key->modifiers());
                }
                return event->type() == QEvent::KeyPress;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void(Qt::KeyboardModifiers)> action_;
};

} // namespace

void handleReturnInField(QLineEdit* field, std::function<void(Qt::KeyboardModifiers)> action) {
    field->installEventFilter(new ReturnInField(field, std::move(action)));
}
