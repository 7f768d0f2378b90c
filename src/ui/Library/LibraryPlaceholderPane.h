#pragma once

#include <QWidget>

// An empty pane that holds a slot's place in the library window until its view is built.
class LibraryPlaceholderPane final : public QWidget {
    Q_OBJECT
  public:
    LibraryPlaceholderPane(const QString& name, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(name);
    }
};
