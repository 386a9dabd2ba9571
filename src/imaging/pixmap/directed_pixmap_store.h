// A store whose images each face a direction: when memory runs short, the images facing away
// from the viewer are released first, and the idle restore brings back the one it faces most. A
// block shown by several records faces the viewer as much as the most facing of them.
#pragma once

#include <memory>

#include "imaging/pixmap/pixmap_store.h"

namespace gyrovue::imaging {

class DirectedPixmapStore : public PixmapStore {
 public:
  DirectedPixmapStore(std::uint32_t capacity, ListMemoryManager& memoryManager);
  DirectedPixmapStore(std::uint32_t capacity, ListMemoryManager& memoryManager, FileSource& files);

  // Every image this store loads may be released.
  ImageId LoadFile(const char* fileName, const char* objectName, const Vertex3D* corners,
                   ImageKind kind, bool unshared) override;
  void ReleaseAll() override;

  // Without `replace` the new direction is averaged into the stored one, so that later calls
  // weigh more than earlier ones. False for an ID that is not in use.
  virtual bool SetDirection(ImageId id, Vector3D direction, bool replace);
  virtual void SetViewDirection(Vector3D direction);

  Vector3D Direction(ImageId id) const;
  Vector3D ViewDirection() const { return viewDirection_; }

 protected:
  float Facing(ImageId id) const override;

 private:
  void MakeDirections();

  std::unique_ptr<Vector3D[]> directions_;  // capacity + 1
  Vector3D viewDirection_{0, 1, 0};
};

}  // namespace gyrovue::imaging
