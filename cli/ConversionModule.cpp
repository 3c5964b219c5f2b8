// The module listhauler-convert: the console's conversion on top of convert/ and media/.
#include "cli/ConversionBackend.h"

#include "convert/EntryConversion.h"

#include <QtGlobal>

namespace {

class Backend : public ConversionBackend {
public:
    std::shared_ptr<ConversionStep> Step(const convert::ConvertChoice &choice) const override
    {
        return std::make_shared<convert::ChoiceConversion>(choice);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT ConversionBackend *ListhaulerMakeConversionBackend()
{
    return new Backend;
}
