// Field codecs: how one authored JSON value becomes one component field.
//
//   bool, ints, enums (as integers), float, double, std::string
//   Vec2, Vec3, Color ([r,g,b] or [r,g,b,a]), Quat (Euler degrees [x,y,z])
//   LayerMask           a list of layer names, or an integer bit mask
//   Handle<SceneObject>  a path inside the template ("" is the root, "Hero/Graphic" is a
//   Handle<C>           child path); for a component, the first C on that object, or the
//                       n-th with "Hero/Graphic#n"
//   std::shared_ptr<const D>  a data asset of registered type D, by resource path
//   std::vector<X>      a list of any of these
// References are resolved after the whole tree is built, so they may point forward.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/assets/project_settings.h"
#include "engine/assets/resources.h"
#include "engine/assets/type_registry.h"
#include "engine/math/math.h"
#include "engine/scene/scene_object.h"

namespace engine {

struct LoadContext {
    std::string_view resourcePath;  // the template being loaded, for messages
    // Where the loader is, for messages: "object 'A/B' component 'C' field 'd'". Kept as
    // pointers into the tree and the document and spelt out only when something fails, so a
    // good template costs no text.
    struct Where {
        const SceneObject* object = nullptr;
        const std::string* component = nullptr;
        const std::string* field = nullptr;
    };
    Where where;
    std::string error;            // the first error met
    SceneObject* root = nullptr;  // references resolve from here (the innermost template)

    struct PendingReference {
        SceneObject* root;
        std::string_view path;  // into the document, which outlives the build
        int index;              // which component of the type, for "Path#n"
        Where where;
        bool (*bind)(void* slot, SceneObject& target, int index, std::string& error);
        void* slot;
    };
    std::vector<PendingReference> references;

    bool Fail(const std::string& message) {
        if (error.empty()) error = where.object ? Describe(where) + ": " + message : message;
        return false;
    }
    // "object 'A/B' component 'C' field 'd'" (template.cpp).
    static std::string Describe(const Where& where);
};

template <class M, class Enable = void>
struct FieldCodec;  // no codec for this field type: add one here

template <>
struct FieldCodec<bool> {
    static bool Load(const Json& v, bool& out, LoadContext& ctx) {
        if (!v.is_boolean()) return ctx.Fail("expected true or false");
        out = v.get<bool>();
        return true;
    }
};

// An integer that the field's type (an enumeration's underlying type) holds: anything else
// would wrap into some other value.
template <class M>
struct FieldCodec<M, std::enable_if_t<(std::is_integral_v<M> && !std::is_same_v<M, bool>) || std::is_enum_v<M>>> {
    static bool Load(const Json& v, M& out, LoadContext& ctx) {
        using N = typename std::conditional_t<std::is_enum_v<M>, std::underlying_type<M>, std::type_identity<M>>::type;
        if (!v.is_number_integer()) return ctx.Fail("expected an integer");
        // Unsigned first: a value above INT64_MAX would wrap if read as signed.
        const bool fits = v.is_number_unsigned() ? std::in_range<N>(v.get<uint64_t>()) : std::in_range<N>(v.get<int64_t>());
        if (!fits) return ctx.Fail(v.dump() + " is out of range for this field");
        out = static_cast<M>(v.is_number_unsigned() ? static_cast<N>(v.get<uint64_t>()) : static_cast<N>(v.get<int64_t>()));
        return true;
    }
};

// A number that fits in a float; larger ones would turn into infinity.
bool FitsInFloat(const Json& v);

template <class M>
struct FieldCodec<M, std::enable_if_t<std::is_floating_point_v<M>>> {
    static bool Load(const Json& v, M& out, LoadContext& ctx) {
        if (!v.is_number()) return ctx.Fail("expected a number");
        if (std::is_same_v<M, float> && !FitsInFloat(v)) return ctx.Fail(v.dump() + " does not fit in a float");
        out = v.get<M>();
        return true;
    }
};

template <>
struct FieldCodec<std::string> {
    static bool Load(const Json& v, std::string& out, LoadContext& ctx) {
        if (!v.is_string()) return ctx.Fail("expected a string");
        out = v.get<std::string>();
        return true;
    }
};

bool LoadFloats(const Json& v, float* out, size_t minCount, size_t maxCount, LoadContext& ctx);

template <>
struct FieldCodec<Vec2> {
    static bool Load(const Json& v, Vec2& out, LoadContext& ctx) { return LoadFloats(v, &out.x, 2, 2, ctx); }
};
template <>
struct FieldCodec<Vec3> {
    static bool Load(const Json& v, Vec3& out, LoadContext& ctx) { return LoadFloats(v, &out.x, 3, 3, ctx); }
};
template <>
struct FieldCodec<Color> {
    static bool Load(const Json& v, Color& out, LoadContext& ctx) {
        out.a = 1;
        return LoadFloats(v, &out.r, 3, 4, ctx);
    }
};
template <>
struct FieldCodec<Quat> {
    static bool Load(const Json& v, Quat& out, LoadContext& ctx) {
        Vec3 e;
        if (!LoadFloats(v, &e.x, 3, 3, ctx)) return false;
        out = Quat::Euler(e);
        return true;
    }
};

template <>
struct FieldCodec<LayerMask> {
    static bool Load(const Json& v, LayerMask& out, LoadContext& ctx);
};

// "Path#2" -> ("Path", 2); `path` views `text`.
bool SplitReference(std::string_view text, std::string_view& path, int& index);

template <class C>
struct FieldCodec<Handle<C>> {
    static bool Load(const Json& v, Handle<C>& out, LoadContext& ctx) {
        if (v.is_null()) {
            out.Reset();
            return true;
        }
        if (!v.is_string()) return ctx.Fail("expected a path inside the template");
        std::string_view path;
        int index = 0;
        const std::string& text = v.get_ref<const std::string&>();
        if (!SplitReference(text, path, index)) return ctx.Fail("bad reference '" + text + "'");
        ctx.references.push_back({ctx.root, path, index, ctx.where, &Bind, &out});
        return true;
    }

private:
    // The n-th C on the target, counted without a list: binding happens per reference.
    static bool Bind(void* slot, SceneObject& target, int n, std::string& error) {
        Handle<C>& out = *static_cast<Handle<C>*>(slot);
        if constexpr (std::is_same_v<C, SceneObject>) {
            out = Handle<C>(&target);
            return true;
        } else {
            for (const auto& component : target.Components()) {
                auto* c = dynamic_cast<C*>(component.get());
                if (c && n-- == 0) {
                    out = Handle<C>(c);
                    return true;
                }
            }
            error = "has no such component";
            return false;
        }
    }
};

template <class D>
struct FieldCodec<std::shared_ptr<const D>> {
    static bool Load(const Json& v, std::shared_ptr<const D>& out, LoadContext& ctx) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        if (!v.is_string()) return ctx.Fail("expected a resource path");
        std::string error;
        out = Resources::Load<D>(v.get_ref<const std::string&>(), &error);
        if (!out) return ctx.Fail(error);
        return true;
    }
};

template <class X>
struct FieldCodec<std::vector<X>> {
    static bool Load(const Json& v, std::vector<X>& out, LoadContext& ctx) {
        if (!v.is_array()) return ctx.Fail("expected a list");
        // Sized first: element references keep pointers into the vector.
        out.clear();
        out.resize(v.size());
        for (size_t i = 0; i < v.size(); ++i)
            if (!FieldCodec<X>::Load(v[i], out[i], ctx)) return false;
        return true;
    }
};

template <class T>
template <class M>
FieldList<T>& FieldList<T>::Field(const char* name, M T::*member) {
    _type.fields.push_back({name, [member](Component& c, const Json& v, LoadContext& ctx) {
                                return FieldCodec<M>::Load(v, static_cast<T&>(c).*member, ctx);
                            }});
    return *this;
}

}  // namespace engine
