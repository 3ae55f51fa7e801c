#include "app/BufferCore.h"

#include <algorithm>

namespace zelno::inline app {

BufferCore::BufferCore()
{
    differences.onChange = [this] { notify(BufferChange::Differences); };
}

void BufferCore::subscribe(BufferListener &listener)
{
    if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end())
        listeners_.push_back(&listener);
}

void BufferCore::unsubscribe(BufferListener &listener)
{
    std::erase(listeners_, &listener);
}

void BufferCore::notify(const BufferChange &change)
{
    // A copy: a listener may subscribe or leave while it hears the change.
    const std::vector<BufferListener *> now = listeners_;
    for (BufferListener *l : now)
        if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end())
            l->bufferChanged(change);
}

} // namespace zelno::app
