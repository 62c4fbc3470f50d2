// The registry of named types that authored files can name: component types (with their
// field loaders) and data-asset types (with their readers).
//
//   class CoinSpin : public Component {
//   public:
//       static void Reflect(FieldList<CoinSpin>& f) { f.Field("_speed", &CoinSpin::_speed); }
//       ...
//   };
//   TypeRegistry::RegisterComponent<CoinSpin>("CoinSpin");
//
// Registration is explicit, once, at start-up (RegisterEngineTypes and the game's own), so
// nothing depends on static-initialisation order or on the linker keeping a file.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/component.h"

namespace engine {

using Json = nlohmann::ordered_json;
struct LoadContext;

struct FieldInfo {
    std::string name;
    std::function<bool(Component&, const Json&, LoadContext&)> load;
};

struct ComponentType {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    UpdateMask updateMask = 0;
    std::vector<FieldInfo> fields;
    const FieldInfo* FindField(std::string_view field) const {
        for (const FieldInfo& f : fields)
            if (f.name == field) return &f;
        return nullptr;
    }
};

template <class T>
class FieldList {
public:
    explicit FieldList(ComponentType& type) : _type(type) {}
    // `member` is loaded from the value named `name` by FieldCodec<M> (field_codec.h).
    template <class M>
    FieldList& Field(const char* name, M T::*member);

private:
    ComponentType& _type;
};

struct DataType {
    std::string name;
    const void* typeTag;  // one per C++ type: several names may read into one type
    // Reads the whole asset document into a new object; false with a message on bad data.
    std::function<std::shared_ptr<const void>(const Json&, std::string* error)> read;
};

namespace detail {
template <class T>
inline constexpr char DATA_TYPE_TAG = 0;
}  // namespace detail

class TypeRegistry {
public:
    template <class T>
    static void RegisterComponent(std::string name);
    static const ComponentType* FindComponent(std::string_view name);

    // `read(json, out, error)` fills `out` from the asset document.
    template <class T>
    static void RegisterData(std::string name, bool (*read)(const Json&, T&, std::string*));
    static const DataType* FindData(std::string_view name);

private:
    static std::vector<std::unique_ptr<ComponentType>>& Components();
    static std::vector<std::unique_ptr<DataType>>& Datas();
};

// Engine component and data types (call once at start-up; repeated calls are harmless).
void RegisterEngineTypes();

template <class T>
concept Reflectable = requires(FieldList<T>& f) { T::Reflect(f); };

template <class T>
void TypeRegistry::RegisterComponent(std::string name) {
    if (FindComponent(name)) return;
    auto type = std::make_unique<ComponentType>();
    type->name = std::move(name);
    type->create = [] { return std::unique_ptr<Component>(new T()); };
    type->updateMask = UpdateMaskOf<T>();
    if constexpr (Reflectable<T>) {
        FieldList<T> fields(*type);
        T::Reflect(fields);
    }
    detail::componentTypeName<T> = &type->name;
    Components().push_back(std::move(type));
}

template <class T>
void TypeRegistry::RegisterData(std::string name, bool (*read)(const Json&, T&, std::string*)) {
    if (FindData(name)) return;
    auto type = std::make_unique<DataType>();
    type->name = std::move(name);
    type->typeTag = &detail::DATA_TYPE_TAG<T>;
    type->read = [read](const Json& json, std::string* error) -> std::shared_ptr<const void> {
        auto value = std::make_shared<T>();
        if (!read(json, *value, error)) return nullptr;
        return value;
    };
    Datas().push_back(std::move(type));
}

}  // namespace engine
