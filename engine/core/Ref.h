#pragma once
#include <memory>

namespace clavis {

// A weak handle to a scene object or component. It reads as empty once the thing
// it names has been destroyed, so a stale handle never dangles.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const std::shared_ptr<T>& target) : target_(target) {}
    template <class U>
    Ref(const Ref<U>& other) : target_(other.Weak()) {}

    T* Get() const { return target_.lock().get(); }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return !target_.expired(); }
    bool operator==(const Ref& other) const { return Get() == other.Get(); }

    std::shared_ptr<T> Lock() const { return target_.lock(); }
    const std::weak_ptr<T>& Weak() const { return target_; }

private:
    std::weak_ptr<T> target_;
};

}  // namespace clavis
