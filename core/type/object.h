#pragma once
// Root of the classes registered with the type registry: every instance
// answers its class's type record.
class CTypeInfo;

class IObject {
public:
    virtual ~IObject() = default;
    virtual const CTypeInfo* GetTypeInfo() const = 0;
};
