#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/DateTime.h"
#include "engine/core/Ref.h"
#include "engine/core/Types.h"

namespace clavis {

class Button;
class Text;
class TypeRegistry;

// One day button of the calendar grid: shows a day number and reports its date
// through the process-wide event onDayPressed when clicked.
class UniversalCalendarDay : public Component {
public:
    static void Register(TypeRegistry& registry);

    // Raised by every day button; subscribers are called in the order they came.
    class DayPressedEvent {
    public:
        using Handler = std::function<void(const DateTime&)>;
        int Subscribe(Handler handler);
        void Unsubscribe(int id);
        bool HasSubscribers() const { return !handlers_.empty(); }
        void Raise(const DateTime& date) const;

    private:
        std::vector<std::pair<int, Handler>> handlers_;
        int nextId_ = 1;
    };
    static DayPressedEvent onDayPressed;

    void InitButton(const DateTime& p_newTimeSlot, const std::string& p_newText, bool p_isClickable,
                    std::optional<Color> p_newColor = std::nullopt);

    const DateTime& TimeSlot() const { return m_timeSlot; }
    Button* GetButton() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void PressDay();

    Ref<Button> m_btnDay;
    Ref<Text> m_txtDay;
    DateTime m_timeSlot;
    int listener_ = 0;
};

}  // namespace clavis
