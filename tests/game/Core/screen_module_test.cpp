// The screen-module pattern end to end, on a small module of the test's own: a factory that
// instantiates the view under the shared canvas, a controller that wires view and model and
// whose teardown removes exactly its connections and destroys the view.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../game_fixture.h"
#include "engine/assets/field_codec.h"
#include "engine/events/event.h"
#include "engine/ui/widgets.h"
#include "game/Core/i_controller.h"
#include "game/Core/screen_module.h"

namespace {
using namespace ToviRunner::Core;

// Stands in for a game model: state plus an event that announces its changes. Increase adds one
// before raising, so handlers receive the new value: from count 0 they are called with 1, and
// reading count inside a handler gives the same number.
struct CounterModel {
    engine::Event<int> CountChanged;
    int count = 0;
    void Increase() { CountChanged.Raise(++count); }
};

class CounterView : public engine::Component {
public:
    // The strings are the keys the JSON template uses for this component. In the template written
    // by SetUp, "_countText" names the child "CountText", and that is how the handle finds its
    // Text; renaming a key here without changing the template would leave the handle unbound.
    static void Reflect(engine::FieldList<CounterView>& f) {
        f.Field("_countText", &CounterView::_countText).Field("_increaseButton", &CounterView::_increaseButton);
    }
    engine::Event<> Increase;
    // Runs with the first frame after instantiation, not inside CreateCounterView, so a press
    // before that frame would not reach the controller.
    void Start() override {
        // Clearing first leaves the view's own handler as the only one on the button, so one press
        // raises Increase once.
        _increaseButton->OnClick.Clear();
        _increaseButton->OnClick.Add<&CounterView::OnClickIncreaseButton>(this);
    }
    void OnClickIncreaseButton() { Increase.Raise(); }
    void ShowCount(int count) { _countText->SetText(std::to_string(count)); }
    engine::Text* CountText() const { return _countText.Get(); }
    engine::Button* IncreaseButton() const { return _increaseButton.Get(); }

private:
    engine::Handle<engine::Text> _countText;
    engine::Handle<engine::Button> _increaseButton;
};

// Joins the two sides without owning either: both pointers are raw. The model must outlive the
// controller's registration, and the view belongs to the scene, which destroys it.
class CounterController : public IController {
public:
    CounterController(CounterModel* model, CounterView* view) : _model(model), _view(view) {}
    void Initialize() override { _view->ShowCount(_model->count); }
    void RegisterControllerEvents() override {
        _view->Increase.Add<&CounterController::OnIncrease>(this);
        _model->CountChanged.Add<&CounterController::OnCountChanged>(this);
    }
    // Each Remove mirrors an Add in RegisterControllerEvents; a connection added there needs its
    // Remove here, or the model would keep calling a controller that is gone. Call it once, while
    // the view still exists, since it reaches the scene through the view.
    void UnRegisterControllerEvents() override {
        _view->Increase.Remove<&CounterController::OnIncrease>(this);
        _model->CountChanged.Remove<&CounterController::OnCountChanged>(this);
        _view->GetScene().Destroy(&_view->GetSceneObject());
    }
    void OnIncrease() { _model->Increase(); }
    void OnCountChanged(int count) { _view->ShowCount(count); }

private:
    CounterModel* _model;
    CounterView* _view;
};

class CounterFactory : public ModuleFactory<CounterFactory> {
public:
    // PATH and VIEW_NAME are joined into "GameResources/Test/CounterMVC/CounterView", the file
    // SetUp writes without its ".json" ending. PATH therefore has to keep its trailing slash.
    static constexpr const char* PATH = "GameResources/Test/CounterMVC/";
    static constexpr const char* VIEW_NAME = "CounterView";
    // Returns a bare new object, as CreateCounterController does, so the caller owns it; the test
    // puts both in unique_ptr. The view is different, as the scene owns it.
    CounterModel* CreateCounterModel() { return new CounterModel(); }
    CounterView* CreateCounterView(engine::Transform* parent) {
        return InstantiateView<CounterView>(PATH, VIEW_NAME, parent);
    }
    CounterController* CreateCounterController(CounterModel* m, CounterView* v) { return new CounterController(m, v); }
};
}  // namespace

class ScreenModule : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // The process id keeps test processes running at the same time from writing into, or
        // deleting, each other's folder.
        root = std::filesystem::temp_directory_path() / ("tovi-module-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "GameResources/Test/CounterMVC");
        std::ofstream(root / "GameResources/Test/CounterMVC/CounterView.json") << R"({
          "type": "Template", "name": "CounterView", "layer": "UI",
          "components": [{"type": "CounterView", "_countText": "CountText", "_increaseButton": "IncreaseButton"}],
          "children": [
            {"name": "CountText", "components": [{"type": "Text", "_text": "?"}]},
            {"name": "IncreaseButton", "components": [{"type": "Button"}]}
          ]})";
        std::ofstream(root / "GameResources/Test/Canvas.json")
            << R"({"type": "Template", "name": "CanvasBoth", "components": [{"type": "Canvas"}]})";
        // The component type has to be known by name before a template that mentions "CounterView"
        // is instantiated.
        engine::TypeRegistry::RegisterComponent<CounterView>("CounterView");
        engine::Resources::SetRoot(root.string());
        canvas = engine::Resources::Instantiate(*scene, "GameResources/Test/Canvas");
        ASSERT_NE(canvas, nullptr);
    }
    // The scene goes first, while its temporary assets still exist. The resource root is global,
    // so it is set back to the shipped assets before the folder is removed, or later tests would
    // load from a deleted path.
    void TearDown() override {
        GameFixture::TearDown();
        engine::Resources::SetRoot(TOVI_DEFAULT_ASSETS_DIR);
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
    engine::SceneObject* canvas = nullptr;
};

TEST_F(ScreenModule, BuildsWiresShowsAndTearsDownWithoutLeavingHandlers) {
    CounterFactory& factory = CounterFactory::Instance();
    EXPECT_EQ(&factory, &CounterFactory::Instance());
    std::unique_ptr<CounterModel> model(factory.CreateCounterModel());
    CounterView* view = factory.CreateCounterView(&canvas->GetTransform());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetSceneObject().Path(), "CanvasBoth/CounterView");
    std::unique_ptr<CounterController> controller(factory.CreateCounterController(model.get(), view));
    controller->RegisterControllerEvents();
    controller->Initialize();
    EXPECT_EQ(view->CountText()->GetText(), "0");
    Frames(1);  // the view's Start wires its button
    // The press runs the whole loop without another frame: OnClick raises the view's Increase,
    // OnIncrease takes the model from 0 to 1, CountChanged passes 1 on, and ShowCount writes "1".
    ASSERT_TRUE(view->IncreaseButton()->Press());
    EXPECT_EQ(view->CountText()->GetText(), "1");

    // A handle turns empty when its object is destroyed. The raw view pointer gives no such sign
    // and must not be used after the next Frames call.
    engine::Handle<CounterView> handle(view);
    controller->UnRegisterControllerEvents();
    EXPECT_FALSE(model->CountChanged.HasHandlers());
    EXPECT_TRUE(handle) << "destruction waits for the end of the frame";
    Frames(1);
    EXPECT_FALSE(handle);
    EXPECT_EQ(scene->FindPath("CanvasBoth/CounterView"), nullptr);
    EXPECT_NE(scene->FindPath("CanvasBoth"), nullptr) << "the canvas stays";
}

TEST_F(ScreenModule, AMissingTemplateIsAnAuthoringErrorNotACrash) {
    engine::Log::StartCapture();
    struct Broken : ModuleFactory<Broken> {
        CounterView* Make(engine::Transform* parent) { return InstantiateView<CounterView>("GameResources/Test/", "Nope", parent); }
    };
    // The failed load has to come back as a null view plus a log line naming the full path, so
    // that whoever wrote the template can find the mistake.
    EXPECT_EQ(Broken::Instance().Make(&canvas->GetTransform()), nullptr);
    auto lines = engine::Log::StopCapture();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("GameResources/Test/Nope"), std::string::npos) << lines[0];
}
