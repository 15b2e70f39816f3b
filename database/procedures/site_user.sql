-- The site users (the logins of the web site) and their lists.
--
-- No procedure hands a password or its hash back: the rows carry a column
-- Password that is always empty, so a loaded site user holds no password.
--
-- Q5_SiteUserSave inserts when @pkSiteUserID is 0 and updates otherwise, and
-- answers the key, or no row when the key to update does not exist. A
-- non-empty @Password stores a new salted slow hash of it; an empty one keeps
-- the stored hash (a new login saved without a password has none, and nobody
-- can log in with it). An unsent @fkClientID stores null. A date parameter
-- that holds no date (a new login sends the text "False") stores the current
-- time on insert and keeps the stored date on update; DateActiveChanged is
-- also stamped when the active state changes.
--
-- Q5_SiteUserLoadByLoginPassword answers the active login of that name whose
-- stored hash the password matches (checked in constant time), else no row.
-- A login is unique (person.sql); should a catalogue hold one twice all the
-- same, neither of the two is accepted.
--
-- Saving a login that another site user has already fails and changes nothing.

CREATE PROCEDURE Q5_SiteUserLoad
  @Key INT = NULL
AS
SELECT SiteUser.pkSiteUserID, SiteUser.fkPersonID, SiteUser.fkClientID, SiteUser.Login,
       '' AS Password, SiteUser.DateCreated, SiteUser.IsActive, SiteUser.DateActiveChanged,
       Client.Name AS Client
  FROM SiteUser LEFT JOIN Client ON Client.pkClientID = SiteUser.fkClientID
 WHERE SiteUser.pkSiteUserID = @Key;
GO

CREATE PROCEDURE Q5_SiteUserSave
  @pkSiteUserID INT = 0,
  @fkPersonID INT = 0,
  @fkClientID INT = NULL,
  @Login VARCHAR(50) = '',
  @Password VARCHAR(200) = '',
  @DateCreated DATETIME = NULL,
  @IsActive BIT = 0,
  @DateActiveChanged DATETIME = NULL
AS
IF coalesce(@pkSiteUserID, 0) = 0
BEGIN
  INSERT INTO SiteUser (fkPersonID, fkClientID, Login, PasswordHash, DateCreated, IsActive,
         DateActiveChanged)
  VALUES (coalesce(@fkPersonID, 0), @fkClientID, coalesce(@Login, ''),
          CASE WHEN coalesce(@Password, '') <> '' THEN pwhash(@Password) END,
          coalesce(datetime(@DateCreated), datetime('now', 'localtime')), coalesce(@IsActive, 0),
          coalesce(datetime(@DateActiveChanged), datetime('now', 'localtime')));
  SELECT last_insert_rowid() AS pkSiteUserID;
END
ELSE
BEGIN
  UPDATE SiteUser
     SET fkPersonID = coalesce(@fkPersonID, 0), fkClientID = @fkClientID,
         Login = coalesce(@Login, ''),
         PasswordHash = CASE WHEN coalesce(@Password, '') <> '' THEN pwhash(@Password)
                             ELSE PasswordHash END,
         DateCreated = coalesce(datetime(@DateCreated), DateCreated),
         DateActiveChanged = coalesce(datetime(@DateActiveChanged),
                                      CASE WHEN IsActive <> coalesce(@IsActive, 0)
                                           THEN datetime('now', 'localtime')
                                           ELSE DateActiveChanged END),
         IsActive = coalesce(@IsActive, 0)
   WHERE pkSiteUserID = @pkSiteUserID;
  SELECT @pkSiteUserID AS pkSiteUserID WHERE changes() > 0;
END
GO

-- The login's permission links go with it.
CREATE PROCEDURE Q5_SiteUserDelete
  @Key INT = NULL
AS
DELETE FROM SiteUser WHERE pkSiteUserID = @Key;
GO

CREATE PROCEDURE Q5_SiteUserLoadByLoginPassword
  @Login VARCHAR(50) = '',
  @Password VARCHAR(200) = ''
AS
SELECT SiteUser.pkSiteUserID, SiteUser.fkPersonID, SiteUser.fkClientID, SiteUser.Login,
       '' AS Password, SiteUser.DateCreated, SiteUser.IsActive, SiteUser.DateActiveChanged,
       Client.Name AS Client
  FROM SiteUser LEFT JOIN Client ON Client.pkClientID = SiteUser.fkClientID
 WHERE coalesce(@Login, '') <> '' AND coalesce(@Password, '') <> ''
   AND SiteUser.Login = @Login AND SiteUser.IsActive = 1
   AND pwhash_verify(SiteUser.PasswordHash, @Password) = 1
   AND (SELECT count(*) FROM SiteUser AS same WHERE same.Login = @Login) = 1
 ORDER BY SiteUser.pkSiteUserID;
GO

CREATE PROCEDURE Q5_SiteUsersLoad
AS
SELECT SiteUser.pkSiteUserID, SiteUser.fkPersonID, SiteUser.fkClientID, SiteUser.Login,
       '' AS Password, SiteUser.DateCreated, SiteUser.IsActive, SiteUser.DateActiveChanged,
       Client.Name AS Client
  FROM SiteUser LEFT JOIN Client ON Client.pkClientID = SiteUser.fkClientID
 ORDER BY SiteUser.Login, SiteUser.pkSiteUserID;
GO

CREATE PROCEDURE Q5_SiteUsersLoadByfkPersonID
  @pKey INT = NULL
AS
SELECT SiteUser.pkSiteUserID, SiteUser.fkPersonID, SiteUser.fkClientID, SiteUser.Login,
       '' AS Password, SiteUser.DateCreated, SiteUser.IsActive, SiteUser.DateActiveChanged,
       Client.Name AS Client
  FROM SiteUser LEFT JOIN Client ON Client.pkClientID = SiteUser.fkClientID
 WHERE SiteUser.fkPersonID = @pKey
 ORDER BY SiteUser.Login, SiteUser.pkSiteUserID;
GO

CREATE PROCEDURE Q5_SiteUsersLoadByfkClientID
  @pKey INT = NULL
AS
SELECT SiteUser.pkSiteUserID, SiteUser.fkPersonID, SiteUser.fkClientID, SiteUser.Login,
       '' AS Password, SiteUser.DateCreated, SiteUser.IsActive, SiteUser.DateActiveChanged,
       Client.Name AS Client
  FROM SiteUser LEFT JOIN Client ON Client.pkClientID = SiteUser.fkClientID
 WHERE SiteUser.fkClientID = @pKey
 ORDER BY SiteUser.Login, SiteUser.pkSiteUserID;
GO
