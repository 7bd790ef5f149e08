/*
 * Climbs the chain of presented controllers, giving back `from` when nothing lasting is shown over
 * it.
 */
#include "TopPresenter.h"

#include "platform/ui/ViewController.h"

ui::ViewController& topPresenter(ui::ViewController& from)
{
    ui::ViewController* presenter = &from;
    while (auto presented = presenter->presentedViewController()) {
        if (presented->isBeingDismissed())
            break;
        presenter = presented.get();
    }
    return *presenter;
}
