#pragma once

#include <concepts>
#include <utility>

#include "common/Observable.h"

namespace common {

// One observable field of a model object of class Owner. Reading is free to anyone; only the owner
// changes it, through set(), assign() or mutate(), which tell the owner's observers the field's
// identity. Others change it through the owner's operations.
template <typename T, typename Owner, typename Field> class Published {
  public:
    Published(Observable<Field>& owner, Field id, T initial = T{})
        : owner_(owner), id_(id), value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }
    const T& operator()() const { return value_; }
    Field id() const { return id_; }

  protected:
    // Only the owner writes: a change from anywhere else does not compile.
    friend Owner;

    // Stores the value; observers hear of it only when it differs from the stored one
    // (types without equality always notify).
    bool set(T value) {
        if constexpr (std::equality_comparable<T>) {
            if (value_ == value) {
                return false;
            }
        }
        value_ = std::move(value);
        owner_.notifyChanged(id_);
        return true;
    }

    // Stores the value and always notifies (for fields whose type the model treats as having no
    // equality, such as the statistics record).
    void assign(T value) {
        value_ = std::move(value);
        owner_.notifyChanged(id_);
    }

    // Changes the value in place and notifies once.
    template <typename F> void mutate(F&& change) {
        std::forward<F>(change)(value_);
        owner_.notifyChanged(id_);
    }

    // Changes the value in place without telling the observers yet: announce() tells them once
    // for any number of such changes.
    template <typename F> void mutateQuietly(F&& change) { std::forward<F>(change)(value_); }
    void announce() { owner_.notifyChanged(id_); }

  private:
    Observable<Field>& owner_;
    Field id_;
    T value_;
};

} // namespace common
