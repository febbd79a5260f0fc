#pragma once
// A prefab is a factory for a node tree: Scene::Instantiate makes its top node, named
// after the prefab, and calls the builder to fill it. The build is one unit: OnCreate of
// every new component runs after the builder returns. Main thread only.

#include <functional>
#include <string>
#include <utility>

namespace engine {

class Node;

class Prefab {
  public:
    using Builder = std::function<void(Node& top)>;
    Prefab() = default;
    Prefab(std::string name, Builder builder) : name(std::move(name)), builder(std::move(builder)) {}

    const std::string& Name() const { return name; }
    bool Valid() const { return static_cast<bool>(builder); }
    void Build(Node& top) const {
        if (builder) builder(top);
    }

  private:
    std::string name;
    Builder builder;
};

} // namespace engine
