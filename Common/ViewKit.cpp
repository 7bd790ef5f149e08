/*
 * Makes the styled buttons, the pill bar and the column constraints that screens are assembled
 * from, and shows one-button messages. The builders keep nothing between calls: each returns fresh
 * objects, or constraints on a view it was handed, and leaves the remaining layout to the caller.
 * Only alert looks beyond its arguments, asking topPresenter which controller to present from.
 */
#include "ViewKit.h"

#include "AppTexts.h"
#include "Palette.h"
#include "TopPresenter.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/StackView.h"

std::shared_ptr<ui::Button> makePill(std::string title)
{
    auto pill = std::make_shared<ui::Button>();
    pill->setTitle(std::move(title));
    pill->setTitleColor(ZEL_Nivra::text);
    pill->setFont(ui::Font::boldSystemFont(14));
    pill->setContentEdgeInsets({ .top = 6, .left = 12, .bottom = 6, .right = 12 });
    pill->setBackgroundColor(ZEL_Nivra::bg);
    pill->layer().setCornerRadius(10);
    pill->layer().setBorderWidth(1);
    pill->layer().setBorderColor(ZEL_Nivra::line);
    return pill;
}

PillBar addPillBar(ui::View& screen, const ui::LayoutYAxisAnchor& safeTop, std::vector<std::shared_ptr<ui::View>> items,
                   double inset)
{
    auto row = std::make_shared<ui::StackView>(std::move(items));
    row->setSpacing(8);
    row->setAlignment(ui::StackAlignment::Center);

    auto bar = std::make_shared<ui::View>();
    bar->setBackgroundColor(ZEL_Nivra::card);

    // Both views are placed by the constraints below, so neither may also get constraints derived
    // from its autoresizing mask.
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    row->setTranslatesAutoresizingMaskIntoConstraints(false);
    screen.addSubview(bar);
    bar->addSubview(row);

    // The row gets no horizontal constraint here; without one from the caller its place across the
    // bar is undetermined. The bar's height is the sum down the chain: with safeTop 24 below the
    // screen's top, an inset of 8 and a row 30 high, it is 24 + 8 + 30 + 8 = 70.
    ui::Constraint::activate({
        bar->topAnchor().constraintEqualTo(screen.topAnchor()),
        bar->leadingAnchor().constraintEqualTo(screen.leadingAnchor()),
        bar->trailingAnchor().constraintEqualTo(screen.trailingAnchor()),
        row->topAnchor().constraintEqualTo(safeTop, inset),
        row->bottomAnchor().constraintEqualTo(bar->bottomAnchor(), -inset),
    });
    return { bar, row };
}

std::shared_ptr<ui::Button> makeButton(std::string title, ui::Color color, double height)
{
    auto button = std::make_shared<ui::Button>();
    button->setTitle(std::move(title));
    button->setTitleColor(ui::Color::white());
    button->setFont(ui::Font::boldSystemFont(16));
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    button->setContentEdgeInsets({ .top = 0, .left = 16, .bottom = 0, .right = 16 });
    button->setBackgroundColor(color);
    button->layer().setCornerRadius(13);
    button->layer().setBorderWidth(1);
    button->layer().setBorderColor(ZEL_Nivra::line);
    // Involves the button alone, so it can be active before the button has a superview.
    ui::Constraint::activate({ button->heightAnchor().constraintGreaterThanOrEqualToConstant(height) });
    return button;
}

std::vector<std::shared_ptr<ui::Constraint>> readableColumn(ui::View& view, const ui::LayoutXAxisAnchor& centerX,
                                                           const ui::LayoutDimension& width, double margin)
{
    // For a width of 400 and a margin of 16 this asks for 368. Its priority is below required, so
    // on a wide window the required cap wins; were both required, they would contradict each other
    // there.
    auto fill = view.widthAnchor().constraintEqualTo(width, -2 * margin);
    fill->setPriority(ui::layoutPriorityDefaultHigh);
    return {
        view.centerXAnchor().constraintEqualTo(centerX),
        view.widthAnchor().constraintLessThanOrEqualToConstant(ui::readableContentWidth),
        fill,
    };
}

void alert(ui::ViewController& receiver, std::string title, std::string message)
{
    auto controller = std::make_shared<ui::AlertController>(std::move(title), std::move(message), ui::AlertStyle::Alert);
    controller->addAction(std::make_shared<ui::AlertAction>(AppTexts::actions::ok, ui::AlertActionStyle::Default));
    topPresenter(receiver).present(controller, ui::Animated::Yes);
}
