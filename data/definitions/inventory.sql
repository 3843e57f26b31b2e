-- The inventory database the engine ships: the player's items, the boosters
-- they can own, and the stored statements the game runs by name. Built by
-- sqldb into bundle/definitions/inventory.db.

-- The player's items. The table is the one the inventory code creates when
-- it finds none, so both agree.
CREATE TABLE IF NOT EXISTS 'Inventory' ('ItemId' INTEGER NOT NULL, 'Quantity' INTEGER NOT NULL, 'Type' INTEGER NOT NULL, 'ExpireTime' INTEGER NOT NULL, PRIMARY KEY (ItemId));

-- Boosters, by shop item (also their inventory item id). Type is the
-- currency ("Coins" or "Xp"), GameType the kind ("PlayerFacing",
-- "MatchmakingSkill", "TouchReward" or "AbTest"); Range is empty for
-- player-facing boosters; the two keys are NULL while no booster has
-- downloadable content.
CREATE TABLE Booster (
  ShopItemId INTEGER NOT NULL PRIMARY KEY,
  Name TEXT NOT NULL,
  Type TEXT NOT NULL,
  GameType TEXT NOT NULL,
  Value REAL NOT NULL,
  Range REAL,
  EncryptionKey BLOB,
  EncryptionCounter BLOB,
  SmallIconImageRevision INTEGER NOT NULL,
  MediumIconImageRevision INTEGER NOT NULL,
  UnlockAtLevel INTEGER NOT NULL
);

INSERT INTO Booster VALUES (5001, 'Double Coins', 'Coins', 'PlayerFacing', 2.0, NULL, NULL, NULL, 1, 1, 0);
INSERT INTO Booster VALUES (5002, 'XP Surge', 'Xp', 'PlayerFacing', 1.5, NULL, NULL, NULL, 1, 1, 0);
INSERT INTO Booster VALUES (5003, 'Fair Match Coins', 'Coins', 'MatchmakingSkill', 1.25, 500, NULL, NULL, 1, 1, 5);
INSERT INTO Booster VALUES (5004, 'Touch Bonus', 'Coins', 'TouchReward', 1.1, 50, NULL, NULL, 1, 1, 0);

-- What the demo player owns: three of the coin booster, one XP booster, two
-- of the matchmaking one, the touch booster used up, and a vanta power
-- (type 11) that is no booster. ExpireTime 0: never expires.
INSERT INTO Inventory VALUES (5001, 3, -1, 0);
INSERT INTO Inventory VALUES (5002, 1, -1, 0);
INSERT INTO Inventory VALUES (5003, 2, -1, 0);
INSERT INTO Inventory VALUES (5004, 0, -1, 0);
INSERT INTO Inventory VALUES (7001, 1, 11, 0);

-- The items of the reward packs, which the stored reward-pack statements
-- read.
CREATE TABLE GameRewardPackItem (
  Id INTEGER NOT NULL PRIMARY KEY,
  RewardPackId INTEGER NOT NULL,
  ProductId INTEGER NOT NULL,
  ItemType INTEGER NOT NULL,
  ItemId INTEGER NOT NULL,
  ItemCount INTEGER NOT NULL
);

INSERT INTO GameRewardPackItem VALUES (1, 1, 0, 5, 5001, 1);
INSERT INTO GameRewardPackItem VALUES (2, 1, 0, 5, 5002, 2);
INSERT INTO GameRewardPackItem VALUES (3, 2, 0, 5, 5003, 1);

-- Stored statements, by name (at most 32 characters; texts of at most 1499
-- characters). Each row is (id, statement, name), the layout of the
-- downloaded queries database.
CREATE TABLE SqlQuery (
  Id INTEGER PRIMARY KEY,
  Query TEXT NOT NULL,
  Name TEXT NOT NULL UNIQUE
);

-- The items of one reward pack; the six item columns come first, in this
-- order.
INSERT INTO SqlQuery (Name, Query) VALUES ('GetRewardPackItems',
  'SELECT GameRewardPackItem.Id, GameRewardPackItem.RewardPackId, GameRewardPackItem.ProductId, GameRewardPackItem.ItemType, GameRewardPackItem.ItemId, GameRewardPackItem.ItemCount FROM GameRewardPackItem WHERE GameRewardPackItem.RewardPackId = @RewardPackId ORDER BY GameRewardPackItem.Id;');
-- The items of every reward pack, pack by pack, with the same columns.
INSERT INTO SqlQuery (Name, Query) VALUES ('GetMultipleRewardPackItems',
  'SELECT GameRewardPackItem.Id, GameRewardPackItem.RewardPackId, GameRewardPackItem.ProductId, GameRewardPackItem.ItemType, GameRewardPackItem.ItemId, GameRewardPackItem.ItemCount FROM GameRewardPackItem ORDER BY GameRewardPackItem.RewardPackId, GameRewardPackItem.Id;');
