// `ms::ObjectPool` and `ms::releaser`: every scene-model object is handed out as a shared pointer
// taken from a process-wide pool of its exact type. When the last owner lets go, the releaser
// resets the object and puts it back on the pool's free list, so a later create reuses the object
// and the storage its reset kept (a mesh's arrays, for example).
//
//   std::shared_ptr<Mesh> a = ms::acquire<Mesh>();     // a new Mesh
//   Mesh* raw = a.get();
//   a.reset();                                          // releaser: Mesh::clear, free list
//   ms::acquire<Mesh>().get() == raw;                   // reused: last in, first out
//
// Lifetime. A pool is created on first use and is never destroyed, so a static that releases an
// object late (the scene sender's lists, a thread still finishing) never touches a freed pool.
// Pools and their list live in static storage, so a shut-down pool holds no heap memory: a module
// that carries them leaves nothing behind when it is unloaded.
// `shutdown` (or `ms::shutdownPools` for all pools, which also runs at process exit) deletes the
// free objects and marks the pool closed; from then on a released object is deleted directly and
// an acquire constructs a fresh one. Objects still held through shared pointers are not touched.
//
// Threads: any thread may acquire and release. The free list is guarded by the pool's mutex; the
// reset runs before the lock is taken, on the thread that dropped the last owner, so a reset that
// releases sub-records into other pools never holds two pool locks.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace ms {

// The reset that a pooled type gets on release: `clear()` unless the type's own header
// specialises this (`ms::PropertyInfo` goes back unchanged, for example).
template <class T>
struct PoolReset {
  static void apply(T& object) { object.clear(); }
};

// What every pool offers to `shutdownPools`.
class PoolBase {
 public:
  virtual void shutdown() = 0;

 protected:
  PoolBase();                 // registers the pool for `shutdownPools`
  ~PoolBase() = default;      // pools are never destroyed

 private:
  friend void shutdownPools();
  PoolBase* older_ = nullptr;  // the pool created before this one
};

// Shuts down every pool created so far, newest first. Idempotent; also registered to run at exit.
void shutdownPools();

template <class T>
class ObjectPool final : public PoolBase {
 public:
  // The pool of T, created on first use (thread-safe) and never destroyed.
  static ObjectPool& instance() {
    alignas(ObjectPool) static unsigned char storage[sizeof(ObjectPool)];
    static ObjectPool* pool = new (storage) ObjectPool;
    return *pool;
  }

  // A reset object from the free list (the one released last), else a newly constructed one, in
  // a shared pointer whose deleter is `ms::releaser<T>`. Throws what construction throws; if the
  // shared pointer's bookkeeping cannot be allocated the object goes back to the pool first.
  std::shared_ptr<T> acquire();

  // Takes back an object no shared pointer refers to any more (the releaser's second half): on
  // the free list while the pool is open, deleted once it is shut down.
  void giveBack(T* object);

  // Deletes the free objects and closes the pool (see the header comment). Idempotent.
  void shutdown() override;

  std::size_t freeCount() const {
    std::lock_guard lock(mutex_);
    return free_.size();
  }
  bool isShutDown() const {
    std::lock_guard lock(mutex_);
    return shutDown_;
  }

 private:
  ObjectPool() = default;

  mutable std::mutex mutex_;
  std::vector<T*> free_;  // a stack: last returned, first reused
  bool shutDown_ = false;
};

// The deleter of every pooled shared pointer: resets the object (outside any lock) and returns it
// to its pool. Null is ignored. A reset that throws leaves an object in an unknown state, so that
// object is deleted instead of pooled; a deleter never throws.
template <class T>
struct releaser {
  void operator()(T* object) const noexcept {
    if (object == nullptr) return;
    try {
      PoolReset<T>::apply(*object);
      ObjectPool<T>::instance().giveBack(object);
    } catch (...) {
      delete object;
    }
  }
};

// The common body of every pooled type's create operation.
template <class T>
std::shared_ptr<T> acquire() {
  return ObjectPool<T>::instance().acquire();
}

template <class T>
std::shared_ptr<T> ObjectPool<T>::acquire() {
  T* object = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!free_.empty()) {
      object = free_.back();
      free_.pop_back();
    }
  }
  if (object == nullptr) object = new T();
  // On failure the shared_ptr constructor calls the releaser itself, which returns the object.
  return std::shared_ptr<T>(object, releaser<T>{});
}

template <class T>
void ObjectPool<T>::giveBack(T* object) {
  {
    std::lock_guard lock(mutex_);
    if (!shutDown_) {
      free_.push_back(object);  // may throw bad_alloc: the releaser then deletes the object
      return;
    }
  }
  delete object;
}

template <class T>
void ObjectPool<T>::shutdown() {
  std::vector<T*> doomed;
  {
    std::lock_guard lock(mutex_);
    shutDown_ = true;
    doomed.swap(free_);
  }
  // Deleted outside the lock: their destructors may release sub-records into other pools.
  for (T* object : doomed) delete object;
}

}  // namespace ms
