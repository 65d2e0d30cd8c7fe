/*
 * Implements one cell of a month grid and the event through which the cells report a press.
 * InitButton loads a cell with a date and its look; while the cell is enabled, a click runs
 * PressDay, which raises the shared onDayPressed with that date. Awake has to find the button
 * first, because OnEnable and OnDisable add and remove the click listener through it.
 */
#include "ui/popups/UniversalCalendarDay.h"

#include <algorithm>
#include <functional>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

namespace clavis {

UniversalCalendarDay::DayPressedEvent UniversalCalendarDay::onDayPressed;

// The returned id is the key for Unsubscribe. Ids count up from 1, which leaves 0 free to mean no
// subscription.
int UniversalCalendarDay::DayPressedEvent::Subscribe(Handler handler) {
    handlers_.emplace_back(nextId_, std::move(handler));
    return nextId_++;
}

void UniversalCalendarDay::DayPressedEvent::Unsubscribe(int id) {
    std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
}

void UniversalCalendarDay::DayPressedEvent::Raise(const DateTime& date) const {
    auto handlers = handlers_;  // a handler may unsubscribe (the pop-up hides)
    for (auto& [id, handler] : handlers) handler(date);
}

void UniversalCalendarDay::Register(TypeRegistry& registry) {
    registry.Register<UniversalCalendarDay>("UniversalCalendarDay")
        .ReadOnly<std::string>("m_timeSlot", [](const UniversalCalendarDay& c) { return c.m_timeSlot.ToString(); })
        .ReadOnly<std::string>("text", [](const UniversalCalendarDay& c) { return c.m_txtDay.Get() ? c.m_txtDay.Get()->GetText() : ""; });
}

namespace {
// Depth-first search: the object itself, then each child's whole subtree in order. The first Text
// found wins; null means there is none.
Text* FirstTextBelow(const GameObject& object) {
    if (auto* text = object.GetComponent<Text>()) return text;
    for (const auto& child : object.Children())
        if (Text* found = FirstTextBelow(*child)) return found;
    return nullptr;
}
}  // namespace

void UniversalCalendarDay::Awake() {
    if (auto* button = GetComponent<Button>()) m_btnDay = Ref<Button>(std::static_pointer_cast<Button>(button->shared_from_this()));
    if (Text* text = FirstTextBelow(Owner())) m_txtDay = Ref<Text>(std::static_pointer_cast<Text>(text->shared_from_this()));
}

Button* UniversalCalendarDay::GetButton() const { return m_btnDay.Get(); }

void UniversalCalendarDay::OnEnable() {
    if (Button* button = m_btnDay.Get()) listener_ = button->AddListener([this] { PressDay(); });
}

void UniversalCalendarDay::OnDisable() {
    if (Button* button = m_btnDay.Get()) button->RemoveListener(listener_);
    listener_ = 0;
}

void UniversalCalendarDay::InitButton(const DateTime& p_newTimeSlot, const std::string& p_newText, bool p_isClickable,
                                      std::optional<Color> p_newColor) {
    if (Button* button = m_btnDay.Get()) button->SetInteractable(p_isClickable);
    m_timeSlot = p_newTimeSlot;
    if (Text* text = m_txtDay.Get()) {
        text->SetText(p_newText);
        // Without a colour the text returns to opaque black, so a refilled cell does not keep its
        // former colour.
        text->SetColor(p_newColor.value_or(Color{0, 0, 0, 1}));
    }
}

void UniversalCalendarDay::PressDay() {
    Log::Info("calendar day pressed: " + m_timeSlot.DateString());
    if (onDayPressed.HasSubscribers()) onDayPressed.Raise(m_timeSlot);
}

}  // namespace clavis
