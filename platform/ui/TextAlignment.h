#pragma once

namespace ui {

// Natural follows the writing direction of the text (left for Vietnamese).
enum class TextAlignment { Natural, Center };

}
