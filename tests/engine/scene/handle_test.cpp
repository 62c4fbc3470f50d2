/*
 * These tests check that a handle reads empty once its target is deleted, even when a new object
 * takes over the same slot. A handle's identifier pairs a slot index with a generation, and the
 * generation is what tells the new owner from the old one.
 */
#include "engine/scene/handle.h"

#include <gtest/gtest.h>

#include "engine/scene/scene.h"

namespace engine {
namespace {

class Marker : public Component {};

TEST(Handle, ReadsEmptyOnceItsObjectIsDeleted) {
    Scene scene;
    SceneObject* object = scene.CreateObject("A");
    Marker* marker = object->AddComponent<Marker>();
    Handle<SceneObject> objectHandle(object);
    Handle<Marker> markerHandle(marker);
    ASSERT_EQ(objectHandle.Get(), object);
    ASSERT_EQ(markerHandle.Get(), marker);

    // Deletes before returning, so the handles can be checked without running a frame.
    scene.DestroyImmediate(object);

    EXPECT_FALSE(objectHandle);
    EXPECT_EQ(markerHandle.Get(), nullptr);
    EXPECT_FALSE(Handle<SceneObject>());
    EXPECT_FALSE(Handle<SceneObject>(nullptr));
}

TEST(Handle, ReuseOfASlotDoesNotReviveAnOldHandle) {
    Scene scene;
    SceneObject* first = scene.CreateObject("First");
    Handle<SceneObject> old(first);
    const HandleId oldId = old.Id();
    scene.DestroyImmediate(first);

    // The freed slot is the next one handed out; its new owner must not answer the old handle.
    SceneObject* second = scene.CreateObject("Second");
    Handle<SceneObject> fresh(second);
    ASSERT_EQ(fresh.Id().index, oldId.index) << "the slot was not reused: the test proves nothing";
    EXPECT_NE(fresh.Id().generation, oldId.generation);
    EXPECT_EQ(old.Get(), nullptr);
    EXPECT_EQ(fresh.Get(), second);
    EXPECT_FALSE(old == fresh);
}

TEST(Handle, ManyCyclesThroughOneSlotNeverMatchAnEarlierGeneration) {
    Scene scene;
    std::vector<Handle<SceneObject>> earlier;
    for (int i = 0; i < 100; ++i) {
        SceneObject* o = scene.CreateObject("Cycle");
        // The check runs while the new object occupies the slot, since a repeated generation would
        // then make an old handle answer with it. The new handle joins the list only afterwards.
        for (const auto& h : earlier) ASSERT_EQ(h.Get(), nullptr) << "cycle " << i;
        earlier.emplace_back(o);
        scene.DestroyImmediate(o);
    }
}

}  // namespace
}  // namespace engine
