/*
 * Finds resources by number with a linear search through one table of the current application.
 * Each finder names its item type explicitly, because the compiler cannot deduce it from a lambda
 * that has yet to convert to the function pointer FindById takes.
 */
#include "framework/Resources.h"

#include "framework/WinApp.h"

namespace {

// The entry of `items` whose `id` is `id`, in the current application's table; null when none.
template <class Item>
const Item* FindById(std::span<const Item> (*select)(const ResourceTable&), UINT id)
{
    const CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr) {
        return nullptr;
    }
    for (const Item& item : select(pApp->GetResources())) {
        // If an id occurs twice, the first entry wins; the result points at the table's own entry,
        // not at a copy.
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

}  // namespace

const char* AfxFindString(UINT id)
{
    const StringResource* pString =
        FindById<StringResource>([](const ResourceTable& table) { return table.strings; }, id);
    return pString != nullptr ? pString->text : nullptr;
}

const MenuTemplate* AfxFindMenu(UINT id)
{
    return FindById<MenuTemplate>([](const ResourceTable& table) { return table.menus; }, id);
}

const DialogTemplate* AfxFindDialog(UINT id)
{
    return FindById<DialogTemplate>([](const ResourceTable& table) { return table.dialogs; }, id);
}

const BitmapResource* AfxFindBitmap(UINT id)
{
    return FindById<BitmapResource>([](const ResourceTable& table) { return table.bitmaps; }, id);
}

const IconResource* AfxFindIcon(UINT id)
{
    return FindById<IconResource>([](const ResourceTable& table) { return table.icons; }, id);
}

std::string AfxLoadString(UINT id)
{
    const char* text = AfxFindString(id);
    // A missing string and an empty one look alike here; AfxFindString tells them apart.
    return text != nullptr ? std::string(text) : std::string();
}
